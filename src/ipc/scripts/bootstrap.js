;(function () {
  Object.defineProperty(window, 'isVossa', { value: true })

  // Kept when already present so the scripts that follow share one internals object.
  if (!window.__VOSSA_INTERNALS__) {
    const internals = {}
    Object.defineProperty(internals, 'plugins', { value: {} })
    Object.defineProperty(window, '__VOSSA_INTERNALS__', { value: internals })
  }
})()

;(function () {
  const pattern = window.__VOSSA_INTERNALS__.__VOSSA_PATTERN__.pattern
  // Only an isolated page would need it; this shell always runs the brownfield pattern.
  const isolationOrigin = __TEMPLATE_isolation_origin__

  Object.defineProperty(window.__VOSSA_INTERNALS__, 'ipc', {
    value: Object.freeze((message) => {
      switch (pattern) {
        case 'brownfield':
          window.__VOSSA_INTERNALS__.postMessage(message)
          break
        case 'error':
          console.error(
            'Vossa IPC found a Vossa Pattern, but it was an error. Check for other log messages to find the cause.'
          )
          break
        default:
          console.error('Vossa IPC did not find a Vossa Pattern that it understood.')
          break
      }
    })
  })
})()

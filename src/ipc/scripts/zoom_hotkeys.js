// Browser-style page zoom for web views that turn it on: the platform modifier with "-",
// "=" or "+" and "0", or Control with the mouse wheel. The level belongs to this document.
;(function () {
  const OS_NAME = __TEMPLATE_os_name__
  const invoke = window.__VOSSA_INTERNALS__.invoke
  // Counted in tenths, so that any number of steps lands on 1.2, 0.4, … exactly and "0"
  // gives back exactly 1.
  const ZOOM_STEP = 2
  const MIN_ZOOM_LEVEL = 2
  const MAX_ZOOM_LEVEL = 100
  let tenths = 10

  function zoomTo(next) {
    tenths = Math.min(Math.max(next, MIN_ZOOM_LEVEL), MAX_ZOOM_LEVEL)
    invoke('plugin:webview|set_webview_zoom', { value: tenths / 10 })
  }

  window.addEventListener('keydown', (e) => {
    if (!(OS_NAME === 'macos' ? e.metaKey : e.ctrlKey)) return
    if (e.key === '-') zoomTo(tenths - ZOOM_STEP)
    else if (e.key === '=' || e.key === '+') zoomTo(tenths + ZOOM_STEP)
    else if (e.key === '0') zoomTo(10)
  })

  // Not passive: the engine would scroll the page as well.
  window.addEventListener(
    'mousewheel',
    (e) => {
      if (!e.ctrlKey) return
      e.preventDefault()
      zoomTo(e.deltaY < 0 ? tenths + ZOOM_STEP : tenths - ZOOM_STEP)
    },
    { passive: false }
  )
})()

// Links meant for the outside world open in the desktop's default application instead
// of replacing the application page: a link with target "_blank", or one clicked with
// Control or Shift held, whose protocol is http, https, mailto or tel.
window.addEventListener('click', function (e) {
  if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) {
    return
  }
  // The composed path crosses shadow roots, so a link around a shadow host counts.
  const a = e.composedPath().find((el) => el instanceof Node && el.nodeName.toUpperCase() === 'A')
  if (!a || !a.href) {
    return
  }
  if (!(a.target === '_blank' || e.ctrlKey || e.shiftKey)) {
    return
  }
  const url = new URL(a.href)
  if (['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) {
    e.preventDefault()
    window.__VOSSA_INTERNALS__.invoke('plugin:opener|open_url', { url })
  }
})

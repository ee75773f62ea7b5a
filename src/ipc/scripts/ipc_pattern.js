;(function () {
  const pattern = window.__VOSSA_INTERNALS__.__VOSSA_PATTERN__.pattern
  // Only an isolated page would need it; this shell always runs the brownfield pattern.
  const isolationOrigin = __TEMPLATE_isolation_origin__

  const internals = window.__VOSSA_INTERNALS__

  // The pattern is frozen, so the routing is chosen once rather than on every call.
  let route
  switch (pattern) {
    case 'brownfield':
      route = (message) => {
        internals.postMessage(message)
      }
      break
    case 'error':
      route = () => {
        console.error(
          'Vossa IPC found a Vossa Pattern, but it was an error. Check for other log messages to find the cause.'
        )
      }
      break
    default:
      route = () => {
        console.error('Vossa IPC did not find a Vossa Pattern that it understood.')
      }
      break
  }

  Object.defineProperty(internals, 'ipc', { value: Object.freeze(route) })
})()

(function () {
  const registry = window['__internal_unstable_listeners_object_id__']
  const listeners = registry && registry[event]
  const listener = listeners && listeners[eventId]
  if (listener) {
    window.__VOSSA_INTERNALS__.unregisterCallback(listener.handlerId)
  }
})()

(function () {
  if (window['__internal_unstable_listeners_object_id__'] === undefined) {
    Object.defineProperty(window, '__internal_unstable_listeners_object_id__', { value: Object.create(null) })
  }
  const registry = window['__internal_unstable_listeners_object_id__']
  if (registry['__RAW_event__'] === undefined) {
    Object.defineProperty(registry, '__RAW_event__', { value: Object.create(null) })
  }
  Object.defineProperty(registry['__RAW_event__'], '__RAW_id__', {
    value: { target: __RAW_target__, handlerId: __RAW_handler__ },
    configurable: true
  })
})()

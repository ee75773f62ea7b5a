;(function () {
  // Called by the shell's emit script with the event and the ids of the listeners it
  // knows of in this page.
  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
    value: (eventData, ids) => {
      const registry = window.__internal_unstable_listeners_object_id__
      const listeners = (registry && registry[eventData.event]) || []
      for (const id of ids) {
        const listener = listeners[id]
        if (listener) {
          eventData.id = id
          window.__VOSSA_INTERNALS__.runCallback(listener.handlerId, eventData)
        }
      }
    }
  })
})()

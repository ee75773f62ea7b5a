// Lets the page library drop the callback of a listener it removes; the shell forgets its
// side of the listener through the `unlisten` command.
Object.defineProperty(window, '__VOSSA_EVENT_PLUGIN_INTERNALS__', {
  value: Object.freeze({
    unregisterListener: __RAW_unregister_listener_function__
  })
})

// Forwards a string to the web view's "ipc" script message handler; the page may use
// `window.ipc` but can never replace it.
Object.defineProperty(window, 'ipc', {
  value: Object.freeze({
    postMessage: (message) => window.webkit.messageHandlers.ipc.postMessage(message)
  })
})

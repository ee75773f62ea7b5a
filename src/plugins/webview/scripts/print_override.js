// The engine's own print runs a modal dialog that freezes the page; printing goes through
// the shell's command instead, and the page gets its promise.
window.print = function () {
  return window.__VOSSA_INTERNALS__.invoke('plugin:webview|print')
}

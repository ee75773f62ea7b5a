;(function () {
  const osName = __TEMPLATE_os_name__
  const protocolScheme = __TEMPLATE_protocol_scheme__
  const internals = window.__VOSSA_INTERNALS__

  function define(name, value) {
    Object.defineProperty(internals, name, { value })
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath)
    return osName === 'windows' || osName === 'android'
      ? `${protocolScheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`
  }

  // Callback id → wrapper. Ids are random, so a page cannot guess another call's id.
  const callbacks = new Map()

  function registerCallback(callback, once) {
    const id = window.crypto.getRandomValues(new Uint32Array(1))[0]
    callbacks.set(id, (data) => {
      if (once) {
        unregisterCallback(id)
      }
      return callback && callback(data)
    })
    return id
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id)
    if (callback) {
      callback(data)
    } else {
      console.warn(
        `[VOSSA] Couldn't find callback id ${id}. This can happen when the page is reloaded while the shell is still running an asynchronous operation.`
      )
    }
  }

  // Calls made before the IPC pattern script has defined `ipc` wait here, in order.
  const ipcQueue = []
  let isWaitingForIpc = false

  function waitForIpc() {
    if ('ipc' in internals) {
      for (const action of ipcQueue.splice(0)) {
        action()
      }
    } else {
      setTimeout(waitForIpc, 50)
    }
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = registerCallback((response) => {
        resolve(response)
        unregisterCallback(error)
      }, true)
      const error = registerCallback((e) => {
        reject(e)
        unregisterCallback(callback)
      }, true)

      const action = () => {
        internals.ipc({ cmd, callback, error, payload, options })
      }
      if ('ipc' in internals) {
        action()
      } else {
        ipcQueue.push(action)
        if (!isWaitingForIpc) {
          isWaitingForIpc = true
          setTimeout(waitForIpc, 50)
        }
      }
    })
  }

  define('convertFileSrc', convertFileSrc)
  define('transformCallback', registerCallback)
  define('unregisterCallback', unregisterCallback)
  define('runCallback', runCallback)
  define('callbacks', callbacks)
  define('invoke', invoke)
})()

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

  // Random ids come from a pool filled by one getRandomValues call per 64 ids, not one
  // per id; an id already in the table is skipped, so ids in use stay unique.
  const idPool = new Uint32Array(64)
  let idNext = idPool.length

  function drawId() {
    for (;;) {
      if (idNext === idPool.length) {
        window.crypto.getRandomValues(idPool)
        idNext = 0
      }
      const id = idPool[idNext++]
      if (!callbacks.has(id)) return id
    }
  }

  function registerCallback(callback, once) {
    const id = drawId()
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
  let ipc

  function waitForIpc() {
    if ('ipc' in internals) {
      for (const message of ipcQueue.splice(0)) {
        internals.ipc(message)
      }
    } else {
      setTimeout(waitForIpc, 50)
    }
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      // Two once-callbacks: whichever runs first removes both.
      const callback = drawId()
      callbacks.set(callback, (response) => {
        callbacks.delete(callback)
        callbacks.delete(error)
        resolve(response)
      })
      const error = drawId()
      callbacks.set(error, (e) => {
        callbacks.delete(error)
        callbacks.delete(callback)
        reject(e)
      })

      const message = { cmd, callback, error, payload, options }
      // `ipc` cannot change once defined, so it is looked up until found, then kept.
      if (ipc === undefined && 'ipc' in internals) ipc = internals.ipc
      if (ipc !== undefined) {
        ipc(message)
      } else {
        ipcQueue.push(message)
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

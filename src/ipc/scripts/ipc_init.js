;(function () {
  const processIpcMessage = __RAW_process_ipc_message_fn__
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__
  const invokeKey = __TEMPLATE_invoke_key__
  const internals = window.__VOSSA_INTERNALS__
  let customProtocolIpcFailed = false

  // Leaving the page cancels the fetches still waiting for their answers. Those calls
  // may have reached the shell and run, so sending one again by message would run its
  // command twice: it is rejected with the fetch's error instead, and the scheme stays in
  // use. The engine cancels them only after the navigation's policy answer, a trip to the
  // shell later than beforeunload, so the mark is kept for the rest of the page.
  let leaving = false
  window.addEventListener('beforeunload', () => {
    leaving = true
  })

  // The custom scheme is the fast path; if it ever fails, the page falls back to the
  // script message handler for good.
  const canUseCustomProtocol = osName !== 'android'

  // Command name → its ipc URL; a page calls few distinct commands many times.
  const urls = new Map()
  function urlOf(cmd) {
    let url = urls.get(cmd)
    if (url === undefined) {
      url = internals.convertFileSrc(cmd, 'ipc')
      if (urls.size < 256) urls.set(cmd, url)
    }
    return url
  }

  // The first listed content type: a type may be listed twice, as "a, a".
  function firstContentType(response) {
    const type = response.headers.get('content-type') || ''
    const comma = type.indexOf(',')
    return comma < 0 ? type : type.slice(0, comma)
  }

  function sendOverScheme(message) {
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = processIpcMessage(payload)

    let headers
    const callerHeaders = options && options.headers
    if (callerHeaders) {
      headers = new Headers(callerHeaders)
      headers.set('Content-Type', contentType)
      headers.set('Vossa-Callback', callback)
      headers.set('Vossa-Error', error)
      headers.set('Vossa-Invoke-Key', invokeKey)
    } else {
      // Without caller headers there is nothing to override: fetch builds the list.
      headers = {
        'Content-Type': contentType,
        'Vossa-Callback': '' + callback,
        'Vossa-Error': '' + error,
        'Vossa-Invoke-Key': invokeKey
      }
    }

    // No promise is returned from a handler, so none waits on another one: each call
    // makes as few promises and jobs as the answer needs (a page under load makes
    // many calls at once, and each extra job costs it).
    const fail = (e) => {
      if (leaving) {
        internals.runCallback(error, e)
        return
      }
      console.warn(
        'IPC custom protocol failed, Vossa will now use the postMessage interface instead',
        e
      )
      customProtocolIpcFailed = true
      sendIpcMessage(message)
    }
    fetch(urlOf(cmd), { method: 'POST', body: data, headers }).then((response) => {
      const callbackId = response.headers.get('Vossa-Response') === 'ok' ? callback : error
      let body
      switch (firstContentType(response)) {
        case 'application/json':
          body = response.json()
          break
        case 'text/plain':
          body = response.text()
          break
        default:
          body = response.arrayBuffer()
      }
      body.then((value) => {
        internals.runCallback(callbackId, value)
      }, fail)
    }, fail)
  }

  function sendIpcMessage(message) {
    if (
      !customProtocolIpcFailed &&
      (canUseCustomProtocol || message.cmd === fetchChannelDataCommand)
    ) {
      sendOverScheme(message)
    } else {
      const { cmd, callback, error, payload, options } = message
      const { data } = processIpcMessage({
        cmd,
        callback,
        error,
        options: {
          ...options,
          customProtocolIpcBlocked: customProtocolIpcFailed
        },
        payload,
        __VOSSA_INVOKE_KEY__: invokeKey
      })

      window.ipc.postMessage(data)
    }
  }

  Object.defineProperty(internals, 'postMessage', {
    value: sendIpcMessage
  })
})()

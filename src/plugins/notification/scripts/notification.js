// The page's Notification API, replaced: each notification goes to the shell, which
// posts it to the desktop's notification centre. Permission is the shell's answer.
;(function () {
  'use strict'

  function invoke(cmd, args = {}, options) {
    return window.__VOSSA_INTERNALS__.invoke(cmd, args, options)
  }

  let permissionSettable = false
  let permissionValue = 'default'

  function setNotificationPermission(value) {
    permissionSettable = true
    window.Notification.permission = value
    permissionSettable = false
  }

  // Freezing and sending start at once, inside the async step; the caller neither waits
  // nor sees a refusal (it becomes an unhandled rejection).
  async function sendNotification(options) {
    Object.freeze(options)
    await invoke('plugin:notification|notify', { options })
  }

  window.Notification = function (title, options) {
    const opts = options || {}
    sendNotification(Object.assign(opts, { title }))
  }

  window.Notification.requestPermission = async function () {
    const response = await invoke('plugin:notification|request_permission')
    setNotificationPermission(
      response === 'prompt' || response === 'prompt-with-rationale' ? 'default' : response
    )
    return response
  }

  Object.defineProperty(window.Notification, 'permission', {
    enumerable: true,
    get: () => permissionValue,
    set: (value) => {
      if (!permissionSettable) {
        throw new Error('Readonly property')
      }
      permissionValue = value
    }
  })

  function isPermissionGranted() {
    if (permissionValue !== 'default' || __TEMPLATE_windows__) {
      return Promise.resolve(permissionValue === 'granted')
    }
    return invoke('plugin:notification|is_permission_granted')
  }

  isPermissionGranted().then(function (granted) {
    setNotificationPermission(granted === null ? 'default' : granted ? 'granted' : 'denied')
  })
})()

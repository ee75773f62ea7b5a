function (message) {
  if (
    message instanceof ArrayBuffer ||
    ArrayBuffer.isView(message) ||
    Array.isArray(message)
  ) {
    return {
      contentType: 'application/octet-stream',
      data: message
    }
  } else {
    const data = JSON.stringify(message, (_k, val) => {
      if (val instanceof Map) {
        return Object.fromEntries(val.entries())
      } else if (val instanceof Uint8Array) {
        return Array.from(val)
      } else if (val instanceof ArrayBuffer) {
        return Array.from(new Uint8Array(val))
      } else if (
        typeof val === 'object' &&
        val !== null &&
        '__VOSSA_TO_IPC_KEY__' in val
      ) {
        return val['__VOSSA_TO_IPC_KEY__']()
      } else {
        return val
      }
    })

    return {
      contentType: 'application/json',
      data
    }
  }
}

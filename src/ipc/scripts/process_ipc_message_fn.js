(() => {
  const IPC_KEY = '__VOSSA_TO_IPC_KEY__'
  const ObjectPrototype = Object.prototype
  const ArrayPrototype = Array.prototype
  const getPrototypeOf = Object.getPrototypeOf
  const keysOf = Object.keys
  const isArray = Array.isArray
  const isView = ArrayBuffer.isView
  const stringify = JSON.stringify
  const join = Object.getPrototypeOf(Uint8Array.prototype).join
  // Past this depth a subtree goes to the general path, which also reports cycles.
  const MAX_DEPTH = 64

  // The general path: every value passes the replacer.
  const replacer = (_k, val) => {
    if (val instanceof Map) {
      return Object.fromEntries(val.entries())
    } else if (val instanceof Uint8Array) {
      return Array.from(val)
    } else if (val instanceof ArrayBuffer) {
      return Array.from(new Uint8Array(val))
    } else if (typeof val === 'object' && val !== null && IPC_KEY in val) {
      return val[IPC_KEY]()
    } else {
      return val
    }
  }

  // One member through the general path, under its own key (toJSON sees the key); the
  // value has been read already, so a getter never runs twice. undefined: no text.
  function general(key, val) {
    // A holder without a prototype: nothing a page adds to Object.prototype reaches it.
    const text = stringify({ __proto__: null, [key]: val }, replacer)
    return text === '{}' ? undefined : text.slice(stringify(key).length + 2, -1)
  }

  // Strings without quotes, backslashes, control characters or surrogates are written
  // as they are; the rest as JSON.stringify writes them.
  const needsEscape = /["\\\u0000-\u001f\ud800-\udfff]/
  function quote(text) {
    return needsEscape.test(text) ? stringify(text) : '"' + text + '"'
  }

  // Bytes as a JSON array of numbers, joined natively a slice at a time (one join over
  // megabytes is slower than many over a few kilobytes).
  const SLICE = 4096
  function bytes(view) {
    const n = view.length
    if (n <= SLICE) return '[' + join.call(view, ',') + ']'
    const { buffer, byteOffset } = view
    let text = '['
    for (let i = 0; i < n; i += SLICE) {
      if (i > 0) text += ','
      text += join.call(new Uint8Array(buffer, byteOffset + i, Math.min(SLICE, n - i)), ',')
    }
    return text + ']'
  }

  function isSimple(val) {
    if (val === null) return true
    switch (typeof val) {
      case 'string':
      case 'number':
      case 'boolean':
      case 'undefined':
      case 'symbol':
        return true
      default:
        return false
    }
  }

  // The JSON text `JSON.stringify` with the replacer gives for `val` under `key`, without
  // a replacer call per value: plain objects, arrays, bytes and primitives are written
  // here, anything else (maps, dates, ipc-key objects, other views, toJSON) goes to the
  // general path. undefined: the member is left out.
  function encode(key, val, depth) {
    switch (typeof val) {
      case 'string':
        return quote(val)
      case 'number':
        return isFinite(val) ? '' + val : 'null'
      case 'boolean':
        return val ? 'true' : 'false'
      case 'undefined':
      case 'symbol':
        return undefined
      case 'object':
        break
      default:
        return general(key, val)
    }
    if (val === null) return 'null'
    if (depth > MAX_DEPTH || 'toJSON' in val) return general(key, val)
    const proto = getPrototypeOf(val)
    if (proto === ArrayPrototype) {
      if (IPC_KEY in val) return general(key, val)
      const n = val.length
      if (n === 0) return '[]'
      let text = '['
      for (let i = 0; i < n; i++) {
        if (i > 0) text += ','
        const item = encode('' + i, val[i], depth + 1)
        text += item === undefined ? 'null' : item
      }
      return text + ']'
    }
    if (proto === ObjectPrototype || proto === null) {
      if (IPC_KEY in val) return general(key, val)
      const keys = keysOf(val)
      const n = keys.length
      // A string, number, boolean, null, undefined or symbol is written alike with or
      // without the replacer (JSON.stringify asks no toJSON of them), so while the values
      // are such, they go to a copy that JSON.stringify writes natively, as one flat
      // string: text built piece by piece costs more to send than to build. Each value is
      // read once: from the first other value on, the copy's values are used. The copy's
      // prototype is Object.prototype, so it is used only where that adds no toJSON, and
      // a key Object.prototype has (a setter, `__proto__`) is not assigned to it.
      const copy = {}
      let i = proto === null && 'toJSON' in ObjectPrototype ? -1 : 0
      let held
      for (; i >= 0 && i < n; i++) {
        const k = keys[i]
        held = val[k]
        if (k in ObjectPrototype || !isSimple(held)) break
        copy[k] = held
      }
      if (i === n) return stringify(copy)
      let text = '{'
      let first = true
      for (let j = 0; j < n; j++) {
        const k = keys[j]
        const item = encode(k, j < i ? copy[k] : j === i ? held : val[k], depth + 1)
        if (item === undefined) continue
        text += (first ? '' : ',') + quote(k) + ':' + item
        first = false
      }
      return text + '}'
    }
    if (val instanceof Map || isArray(val)) return general(key, val)
    if (val instanceof Uint8Array) return bytes(val)
    if (val instanceof ArrayBuffer) return bytes(new Uint8Array(val))
    return general(key, val)
  }

  return function processIpcMessage(message) {
    if (message instanceof ArrayBuffer || isView(message) || isArray(message)) {
      return {
        contentType: 'application/octet-stream',
        data: message
      }
    }
    return {
      contentType: 'application/json',
      data: encode('', message, 0)
    }
  }
})()

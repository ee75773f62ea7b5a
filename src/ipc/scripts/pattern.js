;(function () {
  function __vossaDeepFreeze(object) {
    for (const name of Object.getOwnPropertyNames(object)) {
      const value = object[name]
      // typeof null is 'object' too, and null has nothing to freeze
      if (typeof value === 'object' && value !== null) {
        __vossaDeepFreeze(value)
      }
    }
    return Object.freeze(object)
  }

  Object.defineProperty(window.__VOSSA_INTERNALS__, '__VOSSA_PATTERN__', {
    value: __vossaDeepFreeze(__TEMPLATE_pattern__)
  })
})()

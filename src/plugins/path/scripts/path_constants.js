// The platform's path separator and list delimiter, for the page's path helpers.
Object.defineProperty(window.__VOSSA_INTERNALS__.plugins, 'path', {
  value: Object.freeze({ sep: __TEMPLATE_sep__, delimiter: __TEMPLATE_delimiter__ })
})

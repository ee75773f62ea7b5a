window.__VOSSA_INTERNALS__.runCallback(__RAW_callback__, { end: true, index: __RAW_index__ })

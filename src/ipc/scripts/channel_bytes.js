window.__VOSSA_INTERNALS__.runCallback(__RAW_callback__, { message: new Uint8Array(__RAW_bytes__).buffer, index: __RAW_index__ })

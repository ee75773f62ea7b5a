window.__VOSSA_INTERNALS__.runCallback(__RAW_callback__, { message: __RAW_message__, index: __RAW_index__ })

#pragma once

// The scripts that answer a call on the message path: a `runCallback` with the answer's
// JSON text, or an array of numbers for bytes. Pure.

#include "ipc/call.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::ipc {

// "window.__VOSSA_INTERNALS__.runCallback(<id>, <value>)"; fails when `json_text` is not
// a JSON document. Large arrays and objects go as JSON.parse('…') literals.
Result<std::string> format_callback(uint32_t id, std::string_view json_text);

// The script that answers a call on the message path.
std::string answer_script(const CallResponse& response, uint32_t callback, uint32_t error);

} // namespace orvane::ipc

#pragma once

// Reading a page call posted to the "ipc" script message handler: a JSON object, or an
// array of six elements, with the parser's own error texts.

#include "platform/platform.h"
#include "support/error.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::ipc {

struct ParsedMessage {
    std::string cmd;
    uint32_t callback = 0;
    uint32_t error = 0;
    nlohmann::json payload;
    std::vector<platform::Header> headers;
    bool custom_protocol_ipc_blocked = false;
    std::string invoke_key;
    // JSON pointers into `payload` of keys given twice.
    std::vector<std::string> repeated_keys;
};

// Parses a posted message (object or six-element array); fails with the parser's text.
Result<ParsedMessage> parse_ipc_message(std::string_view text);

} // namespace orvane::ipc

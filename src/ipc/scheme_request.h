#pragma once

// Reading a page call posted on the "ipc" scheme: the command from the path, the content
// type, the invoke key, the origin, the two callback ids and the body, in that order,
// each failure with its own text.

#include "ipc/call.h"
#include "platform/platform.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane::ipc {

// Parses a POST on the scheme; fails with the first problem's message.
Result<CallRequest> parse_scheme_request(platform::SchemeRequest request);

// Decimal unsigned 32-bit number with an optional leading "+".
std::optional<uint32_t> parse_callback_id(std::string_view text);

} // namespace orvane::ipc

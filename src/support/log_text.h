#pragma once

// Text that came from outside, made safe for one line of standard error: a page must not
// be able to forge or break up the shell's log lines.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

// `text` with every byte outside printable ASCII, and the backslash, written as "\xNN";
// past `max_bytes` bytes of input the rest is left out and the total length said.
std::string escape_for_log(std::string_view text, size_t max_bytes);

} // namespace orvane

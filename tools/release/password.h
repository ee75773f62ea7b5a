#pragma once

// Asking for a secret key's password: on the terminal without echo when standard input is
// one, else the first line of standard input (for scripts).

#include "support/error.h"

#include <string>

namespace orvane::release_tool {

// `confirm` asks a second time on a terminal and fails when the two differ.
Result<std::string> read_password(const std::string& prompt, bool confirm);

} // namespace orvane::release_tool

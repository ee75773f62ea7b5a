#pragma once

// The system's text for an error number, as commands hand it to the page:
// "No such file or directory (os error 2)". Thread-safe.

#include <string>

namespace orvane {

std::string os_error_text(int code);

} // namespace orvane

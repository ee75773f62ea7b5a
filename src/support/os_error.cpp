#include "support/os_error.h"

#include <cstring>

namespace orvane {

std::string os_error_text(int code) {
    // strerror_r (GNU form) may return a static text instead of filling the buffer.
    char buffer[256];
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return std::string(text) + " (os error " + std::to_string(code) + ")";
}

} // namespace orvane

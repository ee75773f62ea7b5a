#pragma once

// How parsers name an offending character in their error texts: "'x'" for printable
// ASCII, "byte 0x0A" otherwise, so control bytes stay visible.

#include <cstdio>
#include <string>

namespace orvane {

inline std::string describe_char(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F)
        return std::string("'") + c + "'";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "byte 0x%02X", byte);
    return buffer;
}

} // namespace orvane

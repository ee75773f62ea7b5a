/*
 * Escapes outside text for logs and cuts it at a byte limit.
 */
#include "support/log_text.h"

namespace orvane {

std::string escape_for_log(std::string_view text, size_t max_bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    std::string_view shown = text.substr(0, max_bytes);
    out.reserve(shown.size() + 16);
    // A newline becomes "\x0a", while a typed backslash becomes "\x5c", so the two stay
    // distinguishable. The limit counts input bytes; output can be four times longer.
    for (unsigned char c : shown) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    if (text.size() > max_bytes)
        out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

} // namespace orvane

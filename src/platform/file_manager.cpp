#include "platform/file_manager.h"

namespace orvane::platform {

std::string file_url_of(std::string_view absolute_path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : absolute_path) {
        const bool kept =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
        if (kept) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // High digit first; `c` is unsigned, so the shift gives 0 to 15 even for the bytes of
            // UTF-8 sequences.
            url += kHex[c >> 4];
            url += kHex[c & 0x0F];
        }
    }
    return url;
}

} // namespace orvane::platform

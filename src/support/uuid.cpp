/*
 * Draws 16 random bytes and formats them as UUID text; the formatter has no randomness of its own,
 * so equal bytes give equal text.
 */
#include "support/uuid.h"

#include "support/entropy.h"

namespace orvane {

std::string format_uuid_v4(std::array<uint8_t, 16> bytes) {
    // For instance, 0xFF becomes 0x4F here and 0xBF on the next line.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

Result<std::string> uuid_v4() {
    std::array<uint8_t, 16> bytes{};
    TRY_VOID(fill_random(bytes));
    return format_uuid_v4(bytes);
}

} // namespace orvane

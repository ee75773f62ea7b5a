/*
 * Draws random bytes from the system through getentropy, and builds a 32-bit number from four of
 * them.
 */
#include "support/entropy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace orvane {

Result<void> fill_random(std::span<uint8_t> out) {
    while (!out.empty()) {
        // getentropy refuses more than 256 bytes at once, so 600 bytes take calls of 256, 256 and
        // 88.
        size_t n = std::min<size_t>(out.size(), 256);
        if (::getentropy(out.data(), n) != 0) {
            // Saved first, because building the message may change errno.
            int code = errno;
            return make_error(std::string("Error { code: ") + std::to_string(code) + ", description: \"" +
                              std::strerror(code) + "\" }");
        }
        out = out.subspan(n);
    }
    return {};
}

Result<uint32_t> random_u32() {
    uint8_t bytes[4];
    TRY_VOID(fill_random(bytes));
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace orvane

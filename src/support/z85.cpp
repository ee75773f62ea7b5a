/*
 * Converts between raw bytes and Z85 text, one group of four bytes or five symbols at a time. Both
 * directions rest on kAlphabet: encoding indexes it, decoding uses a reverse table built from it
 * at compile time. Empty input gives empty output.
 */
#include "support/z85.h"

#include <array>

namespace orvane::z85 {

namespace {
constexpr std::array<int8_t, 256> make_decode_table() {
    std::array<int8_t, 256> table{};
    // Zero is a real digit, so bytes outside the alphabet need -1.
    for (auto& v : table)
        v = -1;
    for (size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr auto kDecode = make_decode_table();
} // namespace

Result<std::string> encode(std::span<const uint8_t> bytes) {
    if (bytes.size() % 4 != 0)
        return make_error("Z85 input length must be a multiple of 4");
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t word = (uint32_t{bytes[i]} << 24) | (uint32_t{bytes[i + 1]} << 16) |
                        (uint32_t{bytes[i + 2]} << 8) | uint32_t{bytes[i + 3]};
        char group[5];
        // Remainders come least significant first, so the group fills from the back: 86 gives
        // digits 0, 0, 0, 1, 1.
        for (int d = 4; d >= 0; --d) {
            group[d] = kAlphabet[word % 85];
            word /= 85;
        }
        out.append(group, 5);
    }
    return out;
}

Result<std::vector<uint8_t>> decode(std::string_view text) {
    if (text.size() % 5 != 0)
        return make_error("Z85 input length must be a multiple of 5");
    std::vector<uint8_t> out;
    out.reserve(text.size() / 5 * 4);
    for (size_t i = 0; i < text.size(); i += 5) {
        // Five symbols can reach 85^5 - 1 = 4437053124, which overflows 32 bits; hence the wider
        // type and the range check below.
        uint64_t value = 0;
        for (size_t j = 0; j < 5; ++j) {
            int8_t digit = kDecode[static_cast<uint8_t>(text[i + j])];
            if (digit < 0)
                return make_error("invalid Z85 symbol at offset " + std::to_string(i + j));
            value = value * 85 + static_cast<uint64_t>(digit);
        }
        if (value > 0xFFFFFFFFu)
            return make_error("Z85 group at offset " + std::to_string(i) + " is out of range");
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(value >> shift));
    }
    return out;
}

} // namespace orvane::z85

/*
 * Converts between bytes and Base64 text by way of 24-bit groups, three bytes to four symbols.
 * Encoding handles the whole groups in a loop and pads a rest of one or two bytes. Decoding runs a
 * fast loop over every group but the last, then checks the last one symbol by symbol, since only
 * there may padding or unused bits occur.
 */
#include "support/base64.h"

#include <array>

namespace orvane::base64 {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kPad = '=';
// Has the top bit set, while real symbol values stop at 63, so one test on the OR of several
// lookups finds a bad symbol among them.
constexpr std::uint8_t kInvalid = 0xFF;

// Has an entry for each possible byte, so lookups need no range check. "=" stays kInvalid because
// it is not in the alphabet.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i)
        table[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    return table;
}
constexpr auto kDecode = make_decode_table();

std::unexpected<Error> invalid_symbol(std::size_t offset, std::uint8_t symbol) {
    return make_error("Invalid symbol " + std::to_string(symbol) + ", offset " + std::to_string(offset) +
                      ".");
}

} // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, and empty input
    // gives an empty string.
    std::string out((bytes.size() + 2) / 3 * 4, '\0');
    const std::uint8_t* in = bytes.data();
    const std::size_t whole = bytes.size() / 3 * 3;
    char* o = out.data();
    for (std::size_t i = 0; i < whole; i += 3) {
        const std::uint32_t group =
            (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        o[0] = kAlphabet[group >> 18];
        o[1] = kAlphabet[(group >> 12) & 0x3F];
        o[2] = kAlphabet[(group >> 6) & 0x3F];
        o[3] = kAlphabet[group & 0x3F];
        o += 4;
    }
    switch (bytes.size() - whole) {
    case 1: {
        // The byte's last two bits are filled up with four zero bits: "M" (0x4D) splits into 19
        // and 16, giving "TQ==".
        const std::uint32_t group = std::uint32_t{in[whole]} << 16;
        o[0] = kAlphabet[group >> 18];
        o[1] = kAlphabet[(group >> 12) & 0x3F];
        o[2] = '=';
        o[3] = '=';
        break;
    }
    case 2: {
        const std::uint32_t group = (std::uint32_t{in[whole]} << 16) | (std::uint32_t{in[whole + 1]} << 8);
        o[0] = kAlphabet[group >> 18];
        o[1] = kAlphabet[(group >> 12) & 0x3F];
        o[2] = kAlphabet[(group >> 6) & 0x3F];
        o[3] = '=';
        break;
    }
    default:
        break;
    }
    return out;
}

std::string encode(std::string_view bytes) {
    return encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::vector<std::uint8_t>> decode(std::string_view text) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    const std::size_t remainder = size % 4;

    // A single symbol past the last group is most often a stray line break: name it.
    if (remainder == 1) {
        const std::uint8_t last = in[size - 1];
        if (last != kPad && kDecode[last] == kInvalid)
            return invalid_symbol(size - 1, last);
    }

    // Every group but the last is complete and unpadded; the last (up to four symbols)
    // may carry padding and is checked on its own below.
    const std::size_t body = remainder != 0 ? size - remainder : (size >= 4 ? size - 4 : 0);

    // Room for the body plus the three bytes the last group can yield at most; the final resize
    // trims it. "TWE=" has an empty body, so three bytes are allocated and two kept.
    std::vector<std::uint8_t> out(body / 4 * 3 + 3);
    std::uint8_t* o = out.data();
    for (std::size_t i = 0; i < body; i += 4) {
        const std::uint8_t a = kDecode[in[i]];
        const std::uint8_t b = kDecode[in[i + 1]];
        const std::uint8_t c = kDecode[in[i + 2]];
        const std::uint8_t d = kDecode[in[i + 3]];
        if (((a | b | c | d) & 0x80) != 0) {
            // Needs no upper bound: the test above proves that one of these four symbols is
            // invalid.
            for (std::size_t k = i;; ++k) {
                if (kDecode[in[k]] == kInvalid)
                    return invalid_symbol(k, in[k]);
            }
        }
        const std::uint32_t group =
            (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
        o[0] = static_cast<std::uint8_t>(group >> 16);
        o[1] = static_cast<std::uint8_t>(group >> 8);
        o[2] = static_cast<std::uint8_t>(group);
        o += 3;
    }

    // Slots without a symbol stay zero, so a short last group still forms a defined 24-bit value.
    std::uint8_t values[4] = {0, 0, 0, 0};
    std::size_t symbols = 0;
    std::size_t padding = 0;
    std::size_t first_pad = 0;
    std::uint8_t last_symbol = 0;
    for (std::size_t k = body; k < size; ++k) {
        const std::uint8_t byte = in[k];
        if (byte == kPad) {
            // Padding may only follow at least two symbols of the group.
            if (k - body < 2)
                return invalid_symbol(k, byte);
            if (padding == 0)
                first_pad = k;
            ++padding;
            continue;
        }
        // A symbol after padding makes the padding the fault, so the first "=" is reported and not
        // this byte.
        if (padding > 0)
            return invalid_symbol(first_pad, kPad);
        if (kDecode[byte] == kInvalid)
            return invalid_symbol(k, byte);
        last_symbol = byte;
        values[symbols++] = kDecode[byte];
    }
    // "TWFuT" leaves one symbol, six bits, which is too little for a byte. Empty input is exempt
    // and decodes to nothing.
    if (size != 0 && symbols < 2)
        return make_error("Invalid input length: " + std::to_string(size));
    if ((symbols + padding) % 4 != 0)
        return make_error("Invalid padding");

    const std::uint32_t group = (std::uint32_t{values[0]} << 18) | (std::uint32_t{values[1]} << 12) |
                                (std::uint32_t{values[2]} << 6) | values[3];
    // Two symbols carry 12 bits and give one byte, three give two bytes, four give three.
    const std::size_t tail_bytes = symbols * 6 / 8;
    // Covers the bits below the decoded bytes. "TR==" forms 0x4D1000 with one byte decoded; the
    // mask 0xFFFF finds 0x1000 set, so symbol 82 at offset 1 is refused.
    const std::uint32_t unused_bits = tail_bytes == 3 ? 0 : (0xFFFFFFu >> (tail_bytes * 8));
    if ((group & unused_bits) != 0)
        return make_error("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                          std::to_string(body + symbols - 1) + ".");
    for (std::size_t k = 0; k < tail_bytes; ++k)
        *o++ = static_cast<std::uint8_t>(group >> (16 - 8 * k));

    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

} // namespace orvane::base64

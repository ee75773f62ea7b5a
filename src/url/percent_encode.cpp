/*
 * Converts between raw bytes, percent-encoded text and code points for the URL code. Encoding is
 * driven by the compile-time table kEncodeBytes, while the UTF-8 side rests on
 * utf8_sequence_length, which both is_valid_utf8 and to_valid_utf8 use to step through a text.
 * decode_utf8_at does no checking of its own, so text from outside has to pass one of those two
 * first. No function keeps state between calls.
 */
#include "url/percent_encode.h"

namespace orvane::url {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is ill-formed.
// On 0, `maximal_prefix` receives how many bytes form the maximal ill-formed subpart,
// which a decoder replaces by a single U+FFFD.
size_t utf8_sequence_length(std::string_view text, size_t i, size_t& maximal_prefix) {
    auto byte = [&](size_t k) -> unsigned { return static_cast<unsigned char>(text[k]); };
    const unsigned b0 = byte(i);
    const size_t remaining = text.size() - i;
    maximal_prefix = 1;
    if (b0 < 0x80)
        return 1;
    size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    // C0 and C1 could only start overlong two-byte forms, so the range begins at C2. The narrowed
    // bounds for the second byte do the same job for longer forms: E0 needs A0 or more and F0
    // needs 90 or more to rule out overlong forms, ED stops at 9F to exclude surrogates, and F4
    // stops at 8F to stay within U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0)
            low = 0xA0;
        if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0)
            low = 0x90;
        if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if (k >= remaining)
            return 0;
        const unsigned b = byte(i + k);
        const unsigned lo = k == 1 ? low : 0x80;
        const unsigned hi = k == 1 ? high : 0xBF;
        if (b < lo || b > hi)
            return 0;
        // Counts the bytes accepted so far. For E2 82 41 the loop fails at k = 2 with
        // maximal_prefix 2, so to_valid_utf8 writes one U+FFFD for E2 82 and goes on at 41.
        maximal_prefix = k + 1;
    }
    return length;
}

} // namespace

void append_percent_encoded_byte(std::string& out, unsigned char byte) {
    const char encoded[3] = {'%', kHexUpper[byte >> 4], kHexUpper[byte & 15]};
    out.append(encoded, 3);
}

// Copies unencoded bytes in runs: for "a b" it appends "a", then "%20", then the rest "b". A space
// turns into "+" even when the set does not contain it. `input` must not view `out`, because
// appending may reallocate the buffer.
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set, bool space_as_plus) {
    const auto& encode = detail::kEncodeBytes[static_cast<size_t>(set)];
    const char* data = input.data();
    const size_t size = input.size();
    size_t run_start = 0;
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        if (!encode[c] && !(space_as_plus && c == ' '))
            continue;
        out.append(data + run_start, i - run_start);
        if (space_as_plus && c == ' ')
            out.push_back('+');
        else
            append_percent_encoded_byte(out, c);
        run_start = i + 1;
    }
    out.append(data + run_start, size - run_start);
}

std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus) {
    std::string out;
    out.reserve(input.size());
    percent_encode_append(out, input, set, space_as_plus);
    return out;
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        // A "%" too close to the end, as in "%4", fails the length test and is copied as it is.
        // Decoding is a single pass, so "%2541" gives "%41" and not "A".
        if (c == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
            is_ascii_hex_digit(input[i + 2])) {
            out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t prefix = 0;
        const size_t length = utf8_sequence_length(text, i, prefix);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string to_valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t prefix = 0;
        const size_t length = utf8_sequence_length(text, i, prefix);
        if (length == 0) {
            out.append("\xEF\xBF\xBD");
            // `prefix` is at least 1, so the loop moves on even when the lead byte itself is bad.
            i += prefix;
        } else {
            out.append(text.data() + i, length);
            i += length;
        }
    }
    return out;
}

// The lead byte alone decides the length, and the continuation bytes are read without a bounds
// check, hence the need for valid input. C3 A9 gives (3 << 6) | 0x29 = U+00E9.
char32_t decode_utf8_at(std::string_view text, size_t& index) {
    const auto b0 = static_cast<unsigned char>(text[index]);
    auto cont = [&](size_t k) -> char32_t { return static_cast<unsigned char>(text[index + k]) & 0x3F; };
    char32_t cp;
    size_t length;
    if (b0 < 0x80) {
        cp = b0;
        length = 1;
    } else if (b0 < 0xE0) {
        cp = ((b0 & 0x1F) << 6) | cont(1);
        length = 2;
    } else if (b0 < 0xF0) {
        cp = ((b0 & 0x0F) << 12) | (cont(1) << 6) | cont(2);
        length = 3;
    } else {
        cp = ((b0 & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
        length = 4;
    }
    index += length;
    return cp;
}

// The range of `cp` is not checked, so the caller must pass a scalar value. U+20AC takes the
// three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace orvane::url

#pragma once

// Percent-encoding and decoding as the WHATWG URL Standard defines them, plus the
// small UTF-8 helpers the URL code needs. Pure functions; thread-safe.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::url {

// The standard's percent-encode sets, each a superset of the one before it (the
// fragment set aside, which only extends the C0 control set).
enum class EncodeSet : uint8_t {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
    FormUrlencoded,
};

namespace detail {

struct EncodeTable {
    std::array<uint64_t, 4> bits{};
    constexpr bool contains(unsigned char c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
    constexpr void add(unsigned char c) { bits[c >> 6] |= uint64_t{1} << (c & 63); }
};

constexpr EncodeTable make_encode_table(EncodeSet set) {
    EncodeTable table;
    for (int c = 0; c < 0x20; ++c)
        table.add(static_cast<unsigned char>(c));
    for (int c = 0x7F; c < 0x100; ++c)
        table.add(static_cast<unsigned char>(c));
    auto add_all = [&](std::string_view chars) {
        for (char c : chars)
            table.add(static_cast<unsigned char>(c));
    };
    if (set == EncodeSet::C0Control)
        return table;
    if (set == EncodeSet::Fragment) {
        add_all(" \"<>`");
        return table;
    }
    add_all(" \"#<>");
    if (set == EncodeSet::Query)
        return table;
    if (set == EncodeSet::SpecialQuery) {
        add_all("'");
        return table;
    }
    add_all("?^`{}");
    if (set == EncodeSet::Path)
        return table;
    add_all("/:;=@[\\]^|");
    if (set == EncodeSet::Userinfo)
        return table;
    add_all("$%&+,");
    if (set == EncodeSet::Component)
        return table;
    add_all("!'()~");
    return table;
}

// One byte per (set, byte): a single load per lookup in the hot loops.
using EncodeBytes = std::array<std::array<bool, 256>, 8>;

constexpr EncodeBytes make_encode_bytes() {
    EncodeBytes bytes{};
    for (size_t set = 0; set < bytes.size(); ++set) {
        const EncodeTable table = make_encode_table(static_cast<EncodeSet>(set));
        for (int c = 0; c < 256; ++c)
            bytes[set][static_cast<size_t>(c)] = table.contains(static_cast<unsigned char>(c));
    }
    return bytes;
}

inline constexpr EncodeBytes kEncodeBytes = make_encode_bytes();

} // namespace detail

// True when the byte is in the set. Every byte >= 0x80 is in every set, which makes
// byte-wise encoding of UTF-8 text the same as the standard's code-point-wise encoding.
constexpr bool in_encode_set(unsigned char c, EncodeSet set) {
    return detail::kEncodeBytes[static_cast<size_t>(set)][c];
}

// Appends `input` (UTF-8) to `out`, each byte in `set` written as "%XX" (upper-case hex).
// With `space_as_plus`, a space becomes "+" instead.
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set,
                           bool space_as_plus = false);
std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus = false);

// Appends one byte as "%XX".
void append_percent_encoded_byte(std::string& out, unsigned char byte);

// Percent-decodes bytes: every "%" followed by two hex digits becomes that byte; any
// other "%" stays as it is. The result may be invalid UTF-8.
std::string percent_decode(std::string_view input);

// True when the text is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view text);

// Replaces every ill-formed UTF-8 sequence with U+FFFD, as a UTF-8 decoder with
// replacement would ("UTF-8 decode without BOM" when `strip_bom` is false).
std::string to_valid_utf8(std::string_view text);

// Decodes the code point starting at `text[index]` of valid UTF-8 and advances `index`.
char32_t decode_utf8_at(std::string_view text, size_t& index);
void append_utf8(std::string& out, char32_t code_point);

constexpr bool is_ascii_alpha(int c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool is_ascii_digit(int c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_alphanumeric(int c) {
    return is_ascii_alpha(c) || is_ascii_digit(c);
}
constexpr bool is_ascii_hex_digit(int c) {
    return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr char to_ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
}
constexpr int hex_value(int c) {
    if (is_ascii_digit(c))
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

} // namespace orvane::url

/*
 * Runs base64::encode and base64::decode over fixed tables and generated bytes. A decode result
 * holds either the bytes or an error with a message, so each test asserts which one it has before
 * reading it. Good input must give the exact output in both directions, and bad input must give
 * the exact error text, down to the offset of the symbol at fault.
 */
#include "support/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvane {
namespace {

// Copies by iterator range, so zero bytes survive and the result can be compared with the table's
// text.
std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct Vector {
    std::string_view plain;
    std::string_view encoded;
};

// RFC 4648 section 10.
constexpr Vector kRfcVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, encodes_and_decodes_the_rfc_4648_vectors) {
    for (const auto& [plain, encoded] : kRfcVectors) {
        EXPECT_EQ(base64::encode(plain), encoded) << plain;
        auto decoded = base64::decode(encoded);
        ASSERT_TRUE(decoded.has_value()) << encoded << ": " << decoded.error().message;
        EXPECT_EQ(as_text(*decoded), plain);
    }
}

TEST(Base64, round_trips_every_byte_value_at_every_tail_length) {
    std::vector<std::uint8_t> bytes;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i));
    // 256 is 85 * 3 + 1, so dropping 0, 1 or 2 bytes leaves 256, 255 or 254, with tails of one,
    // zero and two bytes.
    for (std::size_t drop = 0; drop < 3; ++drop) {
        const std::vector<std::uint8_t> input(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(drop));
        const std::string encoded = base64::encode(input);
        EXPECT_EQ(encoded.size() % 4, 0u);
        auto decoded = base64::decode(encoded);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().message;
        EXPECT_EQ(*decoded, input);
    }
}

struct BadInput {
    std::string_view input;
    std::string_view error;
};

// Offsets count from zero. In "Zh==" the "h" has value 33, binary 100001; the first byte uses only
// its top two bits, so the 1 left in the low four is refused.
const BadInput kBadInputs[] = {
    // Symbols outside the alphabet, printed as their byte value in decimal.
    {"Zm9v!A==", "Invalid symbol 33, offset 4."},
    {"Zm9-", "Invalid symbol 45, offset 3."}, // base64url alphabet
    {"Zm9_", "Invalid symbol 95, offset 3."},
    {" Zg==", "Invalid symbol 32, offset 0."},
    {"\xC3\xA9Zg", "Invalid symbol 195, offset 0."},
    {"Zm9vYg==\n", "Invalid symbol 10, offset 8."},
    {"Zm9v\r\nYg==", "Invalid symbol 13, offset 4."},
    // A stray final byte is named even when an earlier symbol is bad as well.
    {"!m9v\n", "Invalid symbol 10, offset 4."},
    // "=" anywhere but at the end of the final group.
    {"Zg==Zg==", "Invalid symbol 61, offset 2."},
    {"Zm=v", "Invalid symbol 61, offset 2."},
    {"=", "Invalid symbol 61, offset 0."},
    {"====", "Invalid symbol 61, offset 0."},
    {"A===", "Invalid symbol 61, offset 1."},
    {"Zg===", "Invalid symbol 61, offset 2."},
    {"Zm9v=", "Invalid symbol 61, offset 4."},
    {"Zm9v====", "Invalid symbol 61, offset 4."},
    // One symbol left over cannot encode a byte.
    {"Z", "Invalid input length: 1"},
    {"Zm9vY", "Invalid input length: 5"},
    // Padding is required.
    {"Zg", "Invalid padding"},
    {"Zg=", "Invalid padding"},
    {"Zm9vYmE", "Invalid padding"},
    // The last symbol may not carry bits beyond the decoded bytes.
    {"Zh==", "Invalid last symbol 104, offset 1."},
    {"Zm9=", "Invalid last symbol 57, offset 2."},
    {"Zm9vZm9vYh==", "Invalid last symbol 104, offset 9."},
};

TEST(Base64, rejects_bad_input_with_the_exact_texts) {
    for (const auto& [input, error] : kBadInputs) {
        auto decoded = base64::decode(input);
        ASSERT_FALSE(decoded.has_value()) << input;
        EXPECT_EQ(decoded.error().message, error) << input;
    }
}

TEST(Base64, reports_offsets_from_the_start_of_long_input) {
    // 300 bytes encode to 400 symbols without padding, so index 257 is an ordinary symbol in the
    // middle of the text. "." is byte 46, which the message must show.
    std::string text = base64::encode(std::string(300, 'x'));
    text[257] = '.';
    auto decoded = base64::decode(text);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().message, "Invalid symbol 46, offset 257.");
}

} // namespace
} // namespace orvane

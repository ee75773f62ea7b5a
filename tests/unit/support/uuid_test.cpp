/*
 * Checks how sixteen given bytes become version 4 text, then that two generated identifiers
 * differ.
 */
#include "support/uuid.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {

TEST(Uuid, version_four_sets_its_version_and_variant_bits_and_keeps_the_rest) {
    struct Case {
        std::array<uint8_t, 16> bytes;
        const char* text;
    };
    // Only the high half of byte 6 and the top two bits of byte 8 change: in the last row 0xcd
    // becomes 0x4d and 0x01 becomes 0x81.
    const Case cases[] = {
        {{}, "00000000-0000-4000-8000-000000000000"},
        {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
         "ffffffff-ffff-4fff-bfff-ffffffffffff"},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef},
         "01234567-89ab-4def-8123-456789abcdef"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_uuid_v4(c.bytes), c.text);
    auto a = uuid_v4();
    auto b = uuid_v4();
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
}

} // namespace

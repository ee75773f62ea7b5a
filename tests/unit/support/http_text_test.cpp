// Header names compare without regard to ASCII case, and only ASCII letters fold: a
// character that differs from its partner in bit 0x20 alone is not a letter pair.

#include "support/http_text.h"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

TEST(HttpText, header_names_compare_ignoring_ascii_case_only) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    const Case cases[] = {
        {"Content-Type", "content-type", true},
        {"VOSSA-INVOKE-KEY", "Vossa-Invoke-Key", true},
        {"", "", true},
        {"Origin", "Origi", false},
        {"Origin", "Origim", false},
        // Pairs one bit apart that are not letters.
        {"@", "`", false},
        {"[", "{", false},
        {"-", "\r", false},
        {"a\x01", "A!", false},
        // Bytes past ASCII fold to nothing.
        {"\xc9", "\xe9", false},
        {"\xe9", "\xe9", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(equals_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

} // namespace
} // namespace orvane::testing

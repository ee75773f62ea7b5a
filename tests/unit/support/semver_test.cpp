/*
 * Parses semantic versions, prints them back and checks both ways of ordering them.
 * compare_precedence ignores build metadata, while the <=> operator uses it to break ties, so that
 * two versions compare as equal only when == says so too. The ordering tests list versions in
 * ascending order and compare each pair by position. Malformed text must be refused with a message
 * that quotes the input and names the fault.
 */
#include "support/semver.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::semver {
// Readable failures.
void PrintTo(const Version& version, std::ostream* out) {
    *out << version.to_string();
}
} // namespace orvane::semver

namespace orvane {
namespace {

using semver::Version;

// A failed parse is recorded against the running test and a default Version is returned, so the
// test goes on and its later comparisons may fail too.
Version v(std::string_view text) {
    auto parsed = Version::parse(text);
    if (!parsed.has_value()) {
        ADD_FAILURE() << text << ": " << parsed.error().message;
        return {};
    }
    return *parsed;
}

TEST(SemVer, parses_every_part_and_prints_it_back) {
    // "007" is kept as written because build identifiers are text and may start with zeros; a
    // numeric pre-release identifier may not.
    const Version version = v("1.22.333-alpha.0.x-y+build.007.Z");
    EXPECT_EQ(version.major(), 1u);
    EXPECT_EQ(version.minor(), 22u);
    EXPECT_EQ(version.patch(), 333u);
    EXPECT_EQ(version.pre_release(), (std::vector<std::string>{"alpha", "0", "x-y"}));
    EXPECT_EQ(version.build(), (std::vector<std::string>{"build", "007", "Z"}));
    EXPECT_EQ(version.to_string(), "1.22.333-alpha.0.x-y+build.007.Z");
    EXPECT_EQ(Version(0, 1, 5).to_string(), "0.1.5");
}

TEST(SemVer, accepts_the_largest_64_bit_numbers_and_refuses_larger_ones) {
    // This is 2^64 - 1. The refused number below is one higher, and its message can still show it
    // in full.
    EXPECT_EQ(v("18446744073709551615.0.0").major(), 18446744073709551615u);
    auto parsed = Version::parse("0.0.18446744073709551616");
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().message,
              "invalid semantic version \"0.0.18446744073709551616\": the patch version "
              "number 18446744073709551616 does not fit in 64 bits");
}

struct BadVersion {
    std::string_view input;
    std::string_view reason;
};

// Only the reason is stored; the test puts the common prefix and the quoted input in front of it.
// Offsets count from zero, and an empty identifier is reported where it should have begun: in
// "1.2.3-a." that is 8, the end of the text.
const BadVersion kBadVersions[] = {
    {"", "empty string, expected a version"},
    {"v1.2.3", "expected the major version number, found 'v' at offset 0"},
    {" 1.2.3", "expected the major version number, found byte 0x20 at offset 0"},
    {"1.2", "expected \".\" after the minor version number, but the text ends"},
    {"1.2.", "expected the patch version number, but the text ends"},
    {"1..3", "expected the minor version number, found '.' at offset 2"},
    {"01.2.3", "leading zero in the major version number \"01\""},
    {"1.00.3", "leading zero in the minor version number \"00\""},
    {"1.2.3.4", "unexpected '.' at offset 5 after the patch version number"},
    {"1.2.3\n", "unexpected byte 0x0A at offset 5 after the patch version number"},
    {"1.2.3-", "empty pre-release identifier at offset 6"},
    {"1.2.3-a..b", "empty pre-release identifier at offset 8"},
    {"1.2.3-a.", "empty pre-release identifier at offset 8"},
    {"1.2.3-+b", "empty pre-release identifier at offset 6"},
    {"1.2.3-0123", "leading zero in the numeric pre-release identifier \"0123\""},
    {"1.2.3-a_b", "invalid '_' in the pre-release at offset 7"},
    {"1.2.3+", "empty build metadata identifier at offset 6"},
    {"1.2.3+a..b", "empty build metadata identifier at offset 8"},
    {"1.2.3+a+b", "invalid '+' in the build metadata at offset 7"},
    {"1.2.3-a+b c", "invalid byte 0x20 in the build metadata at offset 9"},
};

TEST(SemVer, refuses_malformed_versions_naming_the_fault) {
    for (const auto& [input, reason] : kBadVersions) {
        auto parsed = Version::parse(input);
        ASSERT_FALSE(parsed.has_value()) << input;
        EXPECT_EQ(parsed.error().message,
                  "invalid semantic version \"" + std::string(input) + "\": " + std::string(reason));
    }
}

TEST(SemVer, allows_leading_zeros_where_identifiers_are_not_numeric) {
    // "0A" holds a letter and "0-1" a hyphen, so neither is numeric. The single "0" two lines down
    // is numeric, but it is the number zero, not a leading zero.
    EXPECT_TRUE(Version::parse("1.0.0-0A.0-1").has_value());
    EXPECT_TRUE(Version::parse("1.0.0+0001").has_value());
    EXPECT_TRUE(Version::parse("1.0.0-0").has_value());
}

TEST(SemVer, orders_by_precedence_with_pre_releases_below_their_release) {
    // Numeric identifiers compare by value, so 2 comes before 10, and they rank below those with
    // letters, even one too large for 64 bits. Letters follow ASCII order, with "A" before "a".
    // When the shared identifiers are equal, the longer list ranks higher, as with "a" and "a.1".
    const std::vector<std::string_view> ascending = {
        "0.9.99",          "1.0.0-0",      "1.0.0-2",       "1.0.0-10",  "1.0.0-99999999999999999999",
        "1.0.0-A",         "1.0.0-a",      "1.0.0-a.1",     "1.0.0-a.b", "1.0.0-alpha",
        "1.0.0-alpha.0.0", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0",     "1.0.1",
        "1.1.0",           "1.10.0",       "2.0.0",         "10.0.0",
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            // Comparing the indexes gives the expected std::strong_ordering for each pair, in both
            // directions and for a version against itself.
            const auto expected = i <=> j;
            EXPECT_EQ(compare_precedence(v(ascending[i]), v(ascending[j])), expected)
                << ascending[i] << " vs " << ascending[j];
            EXPECT_EQ(v(ascending[i]) <=> v(ascending[j]), expected)
                << ascending[i] << " vs " << ascending[j];
        }
    }
}

TEST(SemVer, breaks_precedence_ties_with_build_metadata_consistently_with_equality) {
    // "01" and "1" have the same numeric value but are different text, so they need a fixed order;
    // if they tied, <=> would call them equal while == would not.
    const std::vector<std::string_view> ascending = {
        "1.0.0", "1.0.0+01", "1.0.0+1", "1.0.0+2", "1.0.0+10", "1.0.0+a", "1.0.0+a.1", "1.0.0+b",
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            const Version a = v(ascending[i]);
            const Version b = v(ascending[j]);
            // Build metadata must not affect precedence, so this holds for each pair in the list,
            // whatever the order of i and j.
            EXPECT_EQ(compare_precedence(a, b), std::strong_ordering::equal);
            EXPECT_EQ(a <=> b, i <=> j) << ascending[i] << " vs " << ascending[j];
            EXPECT_EQ(a == b, i == j) << ascending[i] << " vs " << ascending[j];
        }
    }
}

TEST(SemVer, supports_the_updaters_newer_than_and_differs_from_rules) {
    const Version current = v("0.1.5");
    EXPECT_GT(v("0.1.6"), current);
    // A pre-release ranks below its own release only: 0.1.6-beta.1 is under 0.1.6 but still above
    // 0.1.5, since the patch number is compared first.
    EXPECT_GT(v("0.1.6-beta.1"), current);
    EXPECT_LT(v("0.1.6-beta.1"), v("0.1.6"));
    EXPECT_FALSE(v("0.1.5") > current);
    EXPECT_FALSE(v("0.1.4") > current);
    // "Differs" also accepts an older version, which "newer than" refuses in the line above.
    EXPECT_TRUE(v("0.1.4") != current);
    EXPECT_FALSE(v("0.1.5") != current);
    // Same precedence, different build: newer by the tie-break, and it differs.
    EXPECT_GT(v("0.1.5+build.2"), current);
    EXPECT_TRUE(v("0.1.5+build.2") != current);
}

} // namespace
} // namespace orvane

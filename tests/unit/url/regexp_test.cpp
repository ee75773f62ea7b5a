#include "url/regexp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using orvane::url::RegExp;

struct MatchCase {
    std::string_view pattern;
    std::string_view subject;
    bool matches;
    std::vector<std::optional<std::string>> captures; // checked when matching
};

// Where ECMAScript (with the v flag) and PCRE2 disagree, ECMAScript wins.
const MatchCase kMatchCases[] = {
    {"^.$", "\n", false, {}},
    {"^.$", "\r", false, {}},
    {"^\\s$", "\u00a0", true, {}},
    {"^\\s$", "\ufeff", true, {}},
    {"^a$", "a\n", false, {}},
    {"^(.*)(.*)?$", "ab", true, {"ab", std::nullopt}},
    {"^(a*)?$", "", true, {std::nullopt}},
    {"^(?:(a)|b)(\\1)$", "b", true, {std::nullopt, ""}},
    {"^(?<year>\\d{4})-\\k<year>$", "2024-2024", true, {"2024"}},
    {"^[[a-z]--[aeiou]]+$", "bcd", true, {}},
    {"^[[a-z]--[aeiou]]+$", "bad", false, {}},
    {"^[\\d&&[0-4]]+$", "0123", true, {}},
    {"^[\\d&&[0-4]]+$", "05", false, {}},
    {"^[\\q{abc|d}x]+$", "abcxd", true, {}},
    {"^[^\\d\\s]+$", "ab", true, {}},
    {"^\\p{Script=Greek}+$", "αβγ", true, {}},
    {"^\\u{1F600}$", "\U0001F600", true, {}},
    {"^\\uD83D\\uDE00$", "\U0001F600", true, {}},
    {"^[]$", "a", false, {}},
    {"^[^]$", "\n", true, {}},
};

TEST(RegExp, matches_with_ecmascript_semantics) {
    for (const auto& test : kMatchCases) {
        const auto regexp = RegExp::compile(test.pattern, false);
        ASSERT_TRUE(regexp) << test.pattern << ": " << regexp.error().message;
        std::vector<std::optional<std::string>> captures;
        EXPECT_EQ(regexp->exec(test.subject, &captures), test.matches) << test.pattern;
        if (test.matches) {
            EXPECT_EQ(captures, test.captures) << test.pattern;
        }
    }
}

TEST(RegExp, rejects_patterns_that_ecmascript_rejects) {
    for (std::string_view pattern : {"(?R)",      "\\m",
                                     "\\H",       "a{",
                                     "}",         "]",
                                     "a{2,1}",    "(?<a>x)(?<a>y)",
                                     "\\2(a)",    "\\k<nope>(?<a>x)",
                                     "[a-]",      "[a&&&b]",
                                     "[a--b&&c]", "[^\\q{ab}]",
                                     "(",         "a)",
                                     "*",         "(?<1a>x)",
                                     "[z-a]",     "\\u{110000}",
                                     "(?=a)*",    "\\c1"}) {
        EXPECT_FALSE(RegExp::compile(pattern, false)) << pattern;
    }
}

TEST(RegExp, ignore_case_folds_beyond_ascii) {
    const auto regexp = RegExp::compile("^café$", true);
    ASSERT_TRUE(regexp);
    EXPECT_TRUE(regexp->exec("CAFÉ"));
    EXPECT_FALSE(RegExp::compile("^café$", false)->exec("CAFÉ"));
}

TEST(RegExp, named_groups_count_as_numbered_captures) {
    const auto regexp = RegExp::compile("^(a)(?<b>b)?(c)$", false);
    ASSERT_TRUE(regexp);
    EXPECT_EQ(regexp->capture_count(), 3u);
    std::vector<std::optional<std::string>> captures;
    ASSERT_TRUE(regexp->exec("ac", &captures));
    EXPECT_EQ(captures, (std::vector<std::optional<std::string>>{"a", std::nullopt, "c"}));
}

} // namespace

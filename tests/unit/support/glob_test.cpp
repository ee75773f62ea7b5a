/*
 * Compiles glob patterns and checks which texts they match in the Label, Url and Path modes. The
 * tables of matches go through one helper, which compiles each pattern and compares the answer
 * with the expected one. The modes differ in what a wildcard may take: in Path it stops at a slash
 * and, unless told otherwise, does not take a leading dot, while in Url it crosses both. A
 * malformed pattern fails at compile with an exact message, so matching is tried only on patterns
 * that compiled.
 */
#include "support/glob.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

namespace orvane {
namespace {

struct Case {
    std::string_view pattern;
    std::string_view text;
    bool matches;
};

// A row that fails to compile ends this call and skips the rows after it, while a wrong match is
// recorded and the loop goes on. The function must return void because ASSERT_TRUE returns from it
// without a value.
void check(GlobMode mode, std::span<const Case> cases, LeadingDot leading_dot = LeadingDot::RequireLiteral) {
    for (const auto& [pattern, text, expected] : cases) {
        auto compiled = GlobPattern::compile(pattern, mode, leading_dot);
        ASSERT_TRUE(compiled.has_value()) << pattern << ": " << compiled.error().message;
        EXPECT_EQ(compiled->matches(text), expected) << "pattern \"" << pattern << "\" on \"" << text << "\"";
    }
}

// The pattern must cover the whole text, so "*a" fails on "aaab". A "]" straight after "[" or "[!"
// is a member, not the end of the class. That makes "[]-a]" a range from 0x5D to 0x61, which takes
// in "_" at 0x5F. A backslash is an ordinary character here: it does not turn the "*" after it
// into a literal.
const Case kLabelCases[] = {
    {"main", "main", true},
    {"main", "main2", false},
    {"main", "Main", false},
    {"", "", true},
    {"", "a", false},
    {"*", "", true},
    {"*", "any/label:with_parts", true},
    {"ma*", "main", true},
    {"*in", "main", true},
    {"m*n", "mn", true},
    {"m*n", "main-window", false},
    {"a*b*c", "aXbYbZc", true},
    {"a*b*c", "aXbYbZcd", false},
    {"*a", "aaab", false},
    {"**", "x", true},
    {"?", "", false},
    {"?", "a", true},
    {"m?in", "main", true},
    {"m?in", "mn", false},
    {"w?x", "w/x", true},
    {"[mn]ain", "nain", true},
    {"[mn]ain", "pain", false},
    {"[!m]ain", "main", false},
    {"[!m]ain", "pain", true},
    {"[^m]ain", "pain", true},
    {"w-[0-9]", "w-7", true},
    {"w-[0-9]", "w-a", false},
    {"[a-cx-z]", "y", true},
    {"[a-cx-z]", "d", false},
    {"[]]", "]", true},
    {"[!]]", "]", false},
    {"[!]]", "a", true},
    {"[]-a]", "_", true},
    {"[a-]", "-", true},
    {"[-a]", "-", true},
    {"[*]", "*", true},
    {"[*]", "x", false},
    {"[?]", "?", true},
    {"[[]", "[", true},
    {"a\\*", "a\\xyz", true},
    {"a\\*", "a*", false},
    {"]", "]", true},
};

TEST(Glob, matches_whole_labels_with_star_question_mark_and_classes) {
    check(GlobMode::Label, kLabelCases);
}

const Case kUrlCases[] = {
    {"https://*", "https://app.orvane.com/dashboard/a/b?x=1&y=/z#frag", true},
    {"https://*", "http://app.orvane.com/", false},
    {"https://*", "HTTPS://app.orvane.com/", false},
    {"https://*", "https:", false},
    {"http://*", "http://localhost:3000/", true},
    {"mailto:*", "mailto:someone@example.com", true},
    {"tel:*", "tel:+15551234567", true},
    {"tel:*", "file:///etc/passwd", false},
    {"https://*.example.com/*", "https://a.b.example.com/x/y", true},
    {"https://*.example.com/*", "https://evil.com/.example.com/", true},
    {"https://example.com/?", "https://example.com/a", true},
    {"https://example.com/?", "https://example.com/ab", false},
    {"https://*", "https://x/.git/config", true},
};

TEST(Glob, lets_star_cross_slashes_in_url_scopes) {
    check(GlobMode::Url, kUrlCases);
}

// "**" has no meaning of its own and stays within one component like "*". A class does not match a
// slash even when it lists one, as "a[/]b" shows. "*.txt" matches ".txt" because the star takes
// nothing and the pattern's own dot meets the leading dot; on ".a.txt" the star would have to take
// that dot, so it fails.
const Case kPathCases[] = {
    {"/home/user/*", "/home/user/notes.txt", true},
    {"/home/user/*", "/home/user/docs/notes.txt", false},
    {"/home/user/*", "/home/user/", true},
    {"/home/user/*", "/home/user", false},
    {"/home/*/notes.txt", "/home/user/notes.txt", true},
    {"/home/*/notes.txt", "/home/a/b/notes.txt", false},
    {"/home/user/**", "/home/user/docs/notes.txt", false},
    {"/home/user/**", "/home/user/notes.txt", true},
    {"/home/user/?", "/home/user/a", true},
    {"/home/user/a?b", "/home/user/a/b", false},
    {"/home/user/a[/]b", "/home/user/a/b", false},
    {"/home/user/a[!x]b", "/home/user/a/b", false},
    {"*", "/etc", false},
    {"*/etc", "/etc", true},
    {"/a/b/", "/a/b/", true},
    {"/a/b/", "/a/b", false},
    {"/a//b", "/a//b", true},
    {"/a//b", "/a/b", false},
    // A leading "." in a component needs a literal "." in the pattern.
    {"/home/user/*", "/home/user/.ssh", false},
    {"/home/user/*/id", "/home/user/.ssh/id", false},
    {"/home/user/?ssh", "/home/user/.ssh", false},
    {"/home/user/[.]ssh", "/home/user/.ssh", false},
    {"/home/user/[!a]ssh", "/home/user/.ssh", false},
    {"/home/user/.*", "/home/user/.ssh", true},
    {"/home/user/.ssh", "/home/user/.ssh", true},
    {"/home/user/*.txt", "/home/user/.txt", true},
    {"/home/user/*.txt", "/home/user/.a.txt", false},
    {"/home/user/*", "/home/user/a.b.", true},
    {"/home/user/a*", "/home/user/a.b", true},
    {".*", ".profile", true},
    {"*", ".profile", false},
    {"*", "profile", true},
};

TEST(Glob, keeps_path_wildcards_within_one_component_and_protects_leading_dots) {
    check(GlobMode::Path, kPathCases);
}

// MatchWildcards lifts only the rule for leading dots: the last row still fails because "*" may
// not cross the slash before "id".
const Case kPathAnyDotCases[] = {
    {"/home/user/*", "/home/user/.ssh", true},
    {"/home/user/?ssh", "/home/user/.ssh", true},
    {"/home/user/[.]ssh", "/home/user/.ssh", true},
    {"/home/user/*", "/home/user/.ssh/id", false},
};

TEST(Glob, lets_wildcards_match_leading_dots_when_the_path_scope_allows_it) {
    check(GlobMode::Path, kPathAnyDotCases, LeadingDot::MatchWildcards);
}

const Case kUnicodeCases[] = {
    {"caf?", "caf\xC3\xA9", true},
    {"caf??", "caf\xC3\xA9", false},
    {"caf[\xC3\xA0-\xC3\xBF]", "caf\xC3\xA9", true},
    {"caf[!\xC3\xA9]", "caf\xC3\xA9", false},
    {"?", "\xF0\x9F\x98\x80", true},
    {"a?", "a\xFF", true},
    {"a\xFF", "a\xFF", true},
    {"a??", "a\xC3", false},
};

TEST(Glob, counts_characters_not_bytes) {
    check(GlobMode::Label, kUnicodeCases);
}

struct BadPattern {
    std::string_view pattern;
    std::string_view error;
};

// The offset is that of the "[" for an unclosed class, but that of the first character of the
// range for a reversed one, so "x[z-a]" reports 2, not 1. "[]" is unclosed because its "]" counts
// as a member.
const BadPattern kBadPatterns[] = {
    {"[abc", R"(invalid glob pattern: "[abc": "[" at offset 0 has no closing "]")"},
    {"x/[", R"(invalid glob pattern: "x/[": "[" at offset 2 has no closing "]")"},
    {"[]", R"(invalid glob pattern: "[]": "[" at offset 0 has no closing "]")"},
    {"[!]", R"(invalid glob pattern: "[!]": "[" at offset 0 has no closing "]")"},
    {"a[b-", R"(invalid glob pattern: "a[b-": "[" at offset 1 has no closing "]")"},
    {"x[z-a]", R"(invalid glob pattern: "x[z-a]": range "z-a" at offset 2 is reversed)"},
};

TEST(Glob, refuses_unclosed_classes_and_reversed_ranges_in_every_mode) {
    // The same texts are expected in each mode, so checking the syntax must not depend on the
    // mode.
    for (const GlobMode mode : {GlobMode::Label, GlobMode::Url, GlobMode::Path}) {
        for (const auto& [pattern, error] : kBadPatterns) {
            auto compiled = GlobPattern::compile(pattern, mode);
            ASSERT_FALSE(compiled.has_value()) << pattern;
            EXPECT_EQ(compiled.error().message, error);
        }
    }
}

TEST(Glob, keeps_the_pattern_text_and_mode) {
    auto compiled = GlobPattern::compile("https://*", GlobMode::Url);
    ASSERT_TRUE(compiled.has_value());
    EXPECT_EQ(compiled->text(), "https://*");
    EXPECT_EQ(compiled->mode(), GlobMode::Url);
}

} // namespace
} // namespace orvane

// Shell words and AppleScript string literals: written so every character is literal, and
// literals read back to the text they were written from.

#include "support/script_quoting.h"

#include <gtest/gtest.h>

namespace orvane::script_quoting {
namespace {

TEST(ScriptQuoting, writes_and_reads_back_texts_with_every_character_that_needs_quoting) {
    struct Case {
        std::string text;
        std::string word;    // as a shell word
        std::string literal; // as an AppleScript string
    };
    // Inside single quotes the shell takes every character literally but cannot hold a single
    // quote, so each one becomes '\'' : close, escaped quote, reopen. AppleScript text needs a
    // backslash only before a double quote or another backslash.
    const Case cases[] = {
        {"plain", "'plain'", "\"plain\""},
        {"", "''", "\"\""},
        {"it's", R"('it'\''s')", R"("it's")"},
        {R"(say "hi")", R"('say "hi"')", R"("say \"hi\"")"},
        {R"(a\b)", R"('a\b')", R"("a\\b")"},
        {"two words $HOME `x`", "'two words $HOME `x`'", "\"two words $HOME `x`\""},
        {"''", R"(''\'''\''')", R"("''")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell_word(c.text), c.word) << c.text;
        EXPECT_EQ(applescript_string(c.text), c.literal) << c.text;
        size_t end = 0;
        // The text added after the literal shows that reading stops at the closing quote; end must
        // then be the index just past it.
        auto read = read_applescript_string(c.literal + " rest", end);
        ASSERT_TRUE(read) << c.literal;
        EXPECT_EQ(*read, c.text);
        EXPECT_EQ(end, c.literal.size());
    }
}

TEST(ScriptQuoting, reads_the_usual_escapes_and_refuses_broken_literals) {
    size_t end = 0;
    // value_or turns a failed read into "?", which shows up as a plain mismatch.
    EXPECT_EQ(read_applescript_string(R"("a\nb\tc\rd")", end).value_or("?"), "a\nb\tc\rd");
    struct Case {
        std::string source;
        std::string error;
    };
    // In the third row the backslash is the last character, so there is nothing left for it to
    // escape and the literal counts as unclosed.
    const Case cases[] = {
        {"no quote", "expected a string literal"},
        {R"("open)", "the string literal is not closed"},
        {R"("ends in \)", "the string literal is not closed"},
        {R"("\q")", R"(unknown escape \q in a string literal)"},
    };
    for (const auto& c : cases) {
        auto read = read_applescript_string(c.source, end);
        ASSERT_FALSE(read) << c.source;
        EXPECT_EQ(read.error().message, c.error);
    }
}

} // namespace
} // namespace orvane::script_quoting

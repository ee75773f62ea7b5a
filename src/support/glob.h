#pragma once

// Shell-style glob patterns, compiled once and matched against whole texts.
//
// Syntax (the same in every mode):
//   *        any run of characters, possibly empty
//   ?        exactly one character
//   [...]    one character from the class: single characters and ranges "a-z";
//            "[!...]" or "[^...]" negates; a "]" right after "[", "[!" or "[^" is a
//            member; a "-" first or last is a member
//   anything else, "\" included, stands for itself; write "[*]", "[?]" or "[[]" to
//   match a special character literally.
// A "[" without its closing "]" and a reversed range ("[z-a]") make the pattern invalid,
// with the error "invalid glob pattern: " and the reason.
// Characters are Unicode code points of UTF-8 text (a byte that is not part of valid
// UTF-8 counts as one character of its own); matching is case-sensitive.
//
// Modes:
//   Label  window and web view labels: "*" and "?" match any character.
//   Url    URL scopes: the same rules; "*" crosses "/".
//   Path   path scopes: "*", "?" and classes never match "/", so every "/" of the path
//          is matched by a "/" of the pattern ("**" is no more than "*"); and, with
//          LeadingDot::RequireLiteral, a "." that begins a path component is matched
//          only by a literal "." (so "*" does not match ".hidden", while ".*" and
//          "*.txt" match ".hidden" and ".txt", the dot being matched literally).
//
// A compiled pattern is immutable and thread-safe to share.

#include "support/error.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

enum class GlobMode { Label, Url, Path };

// Only used in GlobMode::Path.
enum class LeadingDot { RequireLiteral, MatchWildcards };

class GlobPattern {
  public:
    static Result<GlobPattern> compile(std::string_view text, GlobMode mode,
                                       LeadingDot leading_dot = LeadingDot::RequireLiteral);

    // True when the pattern matches all of `text`.
    bool matches(std::string_view text) const;

    const std::string& text() const { return m_text; }
    GlobMode mode() const { return m_mode; }

  private:
    enum class TokenKind : std::uint8_t { Literal, AnyChar, AnyRun, Class, Separator };
    struct Token {
        TokenKind kind;
        char32_t value; // Literal: the character; Class: index into m_classes
    };
    struct CharClass {
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
        bool contains(char32_t c) const;
    };
    struct Span {
        std::size_t begin;
        std::size_t end;
    };

    bool token_matches(const Token& token, char32_t c) const;
    bool match_run(Span tokens, std::string_view text, bool guard_leading_dot) const;

    std::string m_text;
    GlobMode m_mode = GlobMode::Label;
    LeadingDot m_leading_dot = LeadingDot::RequireLiteral;
    std::vector<Token> m_tokens;
    std::vector<CharClass> m_classes;
    // Path mode: the token runs between separators, one per path component.
    std::vector<Span> m_components;
};

} // namespace orvane

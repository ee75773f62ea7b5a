/*
 * Compiles a glob pattern into a flat list of tokens and matches whole texts against it. Compiling
 * and matching read text through the same UTF-8 decoder, so pattern and text are compared
 * character by character under the same rules. Character classes sit in a side table that tokens
 * refer to by index. In Path mode the token list is also cut at its separators, and matching pairs
 * each piece with one component of the text; in the other modes the whole list is matched in one
 * run.
 */
#include "support/glob.h"

#include <utility>

namespace orvane {

namespace {

// Bytes that are not valid UTF-8 become one character each, outside the Unicode range,
// so they match only themselves (or a "?", "*" or negated class).
constexpr char32_t kInvalidByteBase = 0x110000;

// One character and the number of bytes it took; the length is at least 1, so loops that advance
// by it always end.
struct Decoded {
    char32_t c;
    std::size_t length;
};

// Needs `pos` inside `text`. For the bytes C3 A9 the lead gives 3, and (3 << 6) | 0x29 is 0xE9. A
// sequence that turns out to be broken uses up its lead byte only, so decoding resumes at the very
// next byte.
Decoded decode(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        minimum = 0x10000;
    } else {
        return {kInvalidByteBase + lead, 1};
    }
    // The continuation bytes are read without further checks, so the whole sequence must fit in
    // the text first.
    if (pos + length > text.size())
        return {kInvalidByteBase + lead, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80)
            return {kInvalidByteBase + lead, 1};
        c = (c << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the Unicode range. E0 80 80, for example,
    // decodes to 0, below the three-byte minimum of 0x800.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {kInvalidByteBase + lead, 1};
    return {c, length};
}

std::unexpected<Error> invalid(std::string_view pattern, const std::string& reason) {
    return make_error("invalid glob pattern: \"" + std::string(pattern) + "\": " + reason);
}

} // namespace

// An empty range list is never produced by compile(), which takes at least one member before a "]"
// can close the class.
bool GlobPattern::CharClass::contains(char32_t c) const {
    bool found = false;
    for (const auto& [low, high] : ranges) {
        if (c >= low && c <= high) {
            found = true;
            break;
        }
    }
    return found != negated;
}

Result<GlobPattern> GlobPattern::compile(std::string_view text, GlobMode mode, LeadingDot leading_dot) {
    GlobPattern pattern;
    pattern.m_text = std::string(text);
    pattern.m_mode = mode;
    pattern.m_leading_dot = leading_dot;

    std::size_t pos = 0;
    while (pos < text.size()) {
        const char byte = text[pos];
        if (byte == '*') {
            ++pos;
            // Runs of stars mean the same as one; keeping one keeps matching linear.
            if (pattern.m_tokens.empty() || pattern.m_tokens.back().kind != TokenKind::AnyRun)
                pattern.m_tokens.push_back({TokenKind::AnyRun, 0});
        } else if (byte == '?') {
            ++pos;
            pattern.m_tokens.push_back({TokenKind::AnyChar, 0});
        } else if (byte == '/' && mode == GlobMode::Path) {
            ++pos;
            pattern.m_tokens.push_back({TokenKind::Separator, '/'});
        } else if (byte == '[') {
            // Kept for the error text, since `pos` has moved to the end of the pattern by the time
            // a missing "]" is noticed.
            const std::size_t open = pos;
            ++pos;
            CharClass char_class;
            if (pos < text.size() && (text[pos] == '!' || text[pos] == '^')) {
                char_class.negated = true;
                ++pos;
            }
            bool closed = false;
            bool first = true;
            while (pos < text.size()) {
                // While `first` is set a "]" is read as a member, so "[]" and "[!]" end up
                // unclosed and give the error below.
                if (text[pos] == ']' && !first) {
                    ++pos;
                    closed = true;
                    break;
                }
                first = false;
                const std::size_t member_start = pos;
                const Decoded low = decode(text, pos);
                pos += low.length;
                char32_t high = low.c;
                // A "-" makes a range only when something other than "]" follows it: "[a-c]"
                // stores the pair (a, c), while "[a-]" stores (a, a) and (-, -).
                if (pos + 1 < text.size() && text[pos] == '-' && text[pos + 1] != ']') {
                    const Decoded end = decode(text, pos + 1);
                    pos += 1 + end.length;
                    high = end.c;
                    if (high < low.c)
                        return invalid(
                            text, "range \"" + std::string(text.substr(member_start, pos - member_start)) +
                                      "\" at offset " + std::to_string(member_start) + " is reversed");
                }
                char_class.ranges.emplace_back(low.c, high);
            }
            if (!closed)
                return invalid(text, "\"[\" at offset " + std::to_string(open) + " has no closing \"]\"");
            // The token takes the index the class is about to get, so it has to be added before
            // the class is.
            pattern.m_tokens.push_back({TokenKind::Class, static_cast<char32_t>(pattern.m_classes.size())});
            pattern.m_classes.push_back(std::move(char_class));
        } else {
            const Decoded literal = decode(text, pos);
            pos += literal.length;
            pattern.m_tokens.push_back({TokenKind::Literal, literal.c});
        }
    }

    if (mode == GlobMode::Path) {
        std::size_t begin = 0;
        for (std::size_t i = 0; i < pattern.m_tokens.size(); ++i) {
            if (pattern.m_tokens[i].kind == TokenKind::Separator) {
                pattern.m_components.push_back({begin, i});
                begin = i + 1;
            }
        }
        // What follows the last separator is a component even when empty, so an empty pattern has
        // one component and "a/" has two.
        pattern.m_components.push_back({begin, pattern.m_tokens.size()});
    }
    return pattern;
}

bool GlobPattern::token_matches(const Token& token, char32_t c) const {
    switch (token.kind) {
    case TokenKind::Literal:
    case TokenKind::Separator:
        return token.value == c;
    case TokenKind::AnyChar:
        return true;
    case TokenKind::Class:
        return m_classes[token.value].contains(c);
    // match_run() handles stars itself before asking about a single character.
    case TokenKind::AnyRun:
        break;
    }
    return false;
}

// Matches one run of tokens without separators against all of `text`. Backtracking only
// to the most recent "*" is enough: a later "*" can absorb whatever an earlier one
// would have, so the match is found in O(pattern * text) at worst.
bool GlobPattern::match_run(Span tokens, std::string_view text, bool guard_leading_dot) const {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t ti = tokens.begin;
    std::size_t pos = 0;
    std::size_t star = kNone;
    std::size_t star_pos = 0;
    // With "*ab" against "aab", the star first takes nothing, "a" matches and "b" fails on the
    // second "a". The star then takes one character, matching restarts at offset 1, and "ab" fits
    // to the end.
    while (true) {
        if (ti < tokens.end) {
            const Token& token = m_tokens[ti];
            if (token.kind == TokenKind::AnyRun) {
                star = ti;
                star_pos = pos;
                ++ti;
                continue;
            }
            if (pos < text.size()) {
                const Decoded d = decode(text, pos);
                // Only a literal may take a dot that begins the component; "?" and classes,
                // negated ones too, are treated as a mismatch.
                const bool protected_dot = guard_leading_dot && pos == 0 && d.c == '.';
                if (token_matches(token, d.c) && (!protected_dot || token.kind == TokenKind::Literal)) {
                    ++ti;
                    pos += d.length;
                    continue;
                }
            }
        } else if (pos == text.size()) {
            return true;
        }
        // Mismatch: let the last "*" take one more character and retry after it.
        if (star == kNone || star_pos == text.size())
            return false;
        const Decoded d = decode(text, star_pos);
        // The star may not absorb the leading dot either. It can still stand for nothing there,
        // which lets "*.txt" match ".txt".
        if (guard_leading_dot && star_pos == 0 && d.c == '.')
            return false;
        star_pos += d.length;
        pos = star_pos;
        ti = star + 1;
    }
}

bool GlobPattern::matches(std::string_view text) const {
    if (m_mode != GlobMode::Path)
        return match_run({0, m_tokens.size()}, text, false);

    const bool guard = m_leading_dot == LeadingDot::RequireLiteral;
    std::size_t start = 0;
    for (std::size_t i = 0; i < m_components.size(); ++i) {
        const std::size_t slash = text.find('/', start);
        const bool last = i + 1 == m_components.size();
        // Every "/" of the text must meet a "/" of the pattern, and the other way round.
        if (last != (slash == std::string_view::npos))
            return false;
        const std::size_t end = last ? text.size() : slash;
        if (!match_run(m_components[i], text.substr(start, end - start), guard))
            return false;
        // After the last component this lies past the end of the text, but the loop is over and it
        // is not used.
        start = end + 1;
    }
    return true;
}

} // namespace orvane

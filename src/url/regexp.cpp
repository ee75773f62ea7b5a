/*
 * Rewrites an ECMAScript regular expression into PCRE2 syntax, compiles it and runs matches that
 * report captures in ECMAScript numbering. Translator is a recursive-descent parser over m_source;
 * its methods append PCRE2 text and return false once fail has stored a message. Group numbers
 * stay placeholders until run has seen the whole pattern, because helper groups shift PCRE2's
 * numbering. The table js_to_pcre undoes that shift when exec reads a match. Helper groups take
 * effect through the callout that match_context installs, so translated text must be run with that
 * context.
 */
#include "url/regexp.h"

#include "url/identifier.h"
#include "url/percent_encode.h"

// Has to be defined before pcre2.h is included: it maps the unsuffixed pcre2_ names to the 8-bit
// library, which fits the UTF-8 strings used here.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <utility>

namespace orvane::url {

namespace {

// Lies above U+10FFFF, so it cannot equal a decoded code point. It also fails the "< 0x80" tests,
// so the digit loops stop at the end of the pattern without a separate check.
constexpr char32_t kEnd = 0xFFFFFFFF;
// These two bytes cannot come from the pattern itself: append_literal writes control characters as
// \x{1} and \x{2}, so a raw one in the output text marks a placeholder.
constexpr char kPlaceholderStart = '\x01';
constexpr char kPlaceholderEnd = '\x02';

// ECMAScript's \s: WhiteSpace and LineTerminator.
constexpr std::string_view kWhitespaceItems = "\\x{9}-\\x{d}\\x{20}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{"
                                              "2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}";
// Spelled as a class because PCRE2's "." does not match a newline by default.
constexpr std::string_view kAnyCharacter = "[\\x{0}-\\x{10ffff}]";
// An empty negative lookahead fails at every position. It stands for things that can match no
// text, such as the class "[]" or a lone surrogate.
constexpr std::string_view kNothing = "(?!)";

bool is_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Six hex digits, from shift 20 down, cover U+10FFFF. Leading zeros are dropped but inner ones
// kept: U+20AC gives \x{20ac}. The last digit is written in any case, so U+0000 gives \x{0}.
void append_hex_escape(std::string& out, char32_t c) {
    constexpr char kHex[] = "0123456789abcdef";
    out.append("\\x{");
    bool started = false;
    for (int shift = 20; shift >= 0; shift -= 4) {
        const unsigned digit = (c >> shift) & 15;
        if (digit != 0 || started || shift == 0) {
            out.push_back(kHex[digit]);
            started = true;
        }
    }
    out.push_back('}');
}

// A code point as a PCRE2 atom; lone surrogates cannot occur in UTF-8 text.
void append_literal(std::string& out, char32_t c) {
    if (is_surrogate(c)) {
        out.append(kNothing);
    } else if (c < 0x80 && (is_ascii_alphanumeric(static_cast<int>(c)) || c == '_')) {
        // Only letters, digits and "_" go out as themselves, as they have no special meaning in
        // PCRE2 when unescaped. Everything else is hex-escaped, for example "." as \x{2e}, so no
        // list of PCRE2 metacharacters is needed.
        out.push_back(static_cast<char>(c));
    } else {
        append_hex_escape(out, c);
    }
}

// Characters that a backslash turns into plain literals both inside and outside a class.
// character_escape adds "/" to them.
bool is_syntax_character(char32_t c) {
    switch (c) {
    case '^':
    case '$':
    case '\\':
    case '.':
    case '*':
    case '+':
    case '?':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '|':
        return true;
    default:
        return false;
    }
}

// Characters that cannot stand unescaped as a class member. "-" is among them, so "[a-]" fails:
// after the dash, class_operand meets "]" and rejects it.
bool is_class_set_syntax_character(char32_t c) {
    switch (c) {
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '-':
    case '\\':
    case '|':
        return true;
    default:
        return false;
    }
}

// Punctuation that may be written with a backslash inside a class, such as "\&". Outside a class
// the same escape is an error.
bool is_class_set_reserved_punctuator(char32_t c) {
    switch (c) {
    case '&':
    case '-':
    case '!':
    case '#':
    case '%':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '@':
    case '`':
    case '~':
        return true;
    default:
        return false;
    }
}

// One of these characters alone is a literal class member, but the same one twice in a row is
// rejected. "[!]" is accepted and "[!!]" is not.
bool is_reserved_double_punctuator_character(char32_t c) {
    constexpr std::u32string_view kChars = U"&!#$%*+,.:;<=>?@^`~";
    return kChars.find(c) != std::u32string_view::npos;
}

// One operand of a character class: a single character, items that fit inside a PCRE2
// bracket expression, or a whole expression (nested classes, strings).
struct ClassOperand {
    // `kind` tells which field counts: `character` for Character, `text` for the other two. Items
    // text is bare bracket content such as "\d" and needs "[" and "]" around it, while Expression
    // text can stand alone.
    enum class Kind { Character, Items, Expression } kind = Kind::Character;
    char32_t character = 0;
    std::string text;
    // True when the operand may match something other than exactly one character, the empty string
    // included. character_class refuses to negate such an operand.
    bool may_contain_strings = false;

    // Gives a form that can stand on its own in a lookahead or as an atom. The character "a"
    // becomes "[\x{61}]", and the items "\d" become "[\d]".
    std::string as_expression() const {
        switch (kind) {
        case Kind::Character: {
            if (is_surrogate(character))
                return std::string(kNothing);
            std::string out = "[";
            append_hex_escape(out, character);
            out.push_back(']');
            return out;
        }
        case Kind::Items:
            return "[" + text + "]";
        case Kind::Expression:
            return text;
        }
        return std::string(kNothing);
    }
};

class Translator {
  public:
    explicit Translator(std::string_view pattern) {
        // decode_utf8_at needs valid UTF-8, so ill-formed parts become U+FFFD first. After this,
        // positions in m_source count code points and not bytes.
        const std::string valid = is_valid_utf8(pattern) ? std::string(pattern) : to_valid_utf8(pattern);
        size_t i = 0;
        while (i < valid.size())
            m_source.push_back(decode_utf8_at(valid, i));
    }

    struct Output {
        std::string pattern;
        std::vector<uint32_t> js_to_pcre; // PCRE2 group number of ECMAScript group k + 1
    };

    // Works in two passes: parse everything into m_out, then replace the placeholders by final
    // numbers. The parsing uses up m_pos and fills the member lists, so a Translator serves for
    // one run.
    Result<Output> run() {
        if (!disjunction(m_out))
            return make_error(m_error);
        // alternative stops at ")" and leaves it for the group that opened it. At the top level no
        // group is waiting, so a leftover ")" ends up here.
        if (!at_end())
            return make_error(peek() == ')' ? "unmatched ')'" : "unexpected character in pattern");
        // Checked after parsing because a backreference may stand before its group. "\1(a)" is
        // accepted, while "\2(a)" fails as 2 is greater than the group count of 1. The lookup for
        // 'j' placeholders below relies on this check.
        for (int reference : m_backreferences) {
            if (reference > m_group_count)
                return make_error("invalid backreference");
        }
        for (size_t i = 0; i < m_group_names.size(); ++i) {
            for (size_t j = i + 1; j < m_group_names.size(); ++j) {
                // Names are compared across the whole pattern, so two groups with one name are
                // rejected even when they stand in different alternatives.
                if (m_group_names[i].first == m_group_names[j].first)
                    return make_error("duplicate capture group name");
            }
        }
        // PCRE2 numbers groups by position; helper groups sit among the real ones.
        std::vector<uint32_t> pcre_of_slot(m_slot_js.size());
        Output output;
        output.js_to_pcre.resize(static_cast<size_t>(m_group_count));
        // The position in m_slots plus one is the PCRE2 group number. For "(a)?" the slots are
        // helper, then group, so the helper gets number 1 and js_to_pcre[0] becomes 2. Both tables
        // must be complete before the text pass below reads them.
        for (size_t index = 0; index < m_slots.size(); ++index) {
            const int slot = m_slots[index];
            pcre_of_slot[static_cast<size_t>(slot)] = static_cast<uint32_t>(index + 1);
            if (m_slot_js[static_cast<size_t>(slot)] > 0)
                output.js_to_pcre[static_cast<size_t>(m_slot_js[static_cast<size_t>(slot)] - 1)] =
                    static_cast<uint32_t>(index + 1);
        }
        std::string& out = output.pattern;
        for (size_t i = 0; i < m_out.size(); ++i) {
            if (m_out[i] != kPlaceholderStart) {
                out.push_back(m_out[i]);
                continue;
            }
            // A placeholder is the start byte, one kind letter, decimal digits and the end byte.
            // Setting i to `end` below lets the loop's own increment step past it.
            const char kind = m_out[i + 1];
            const size_t end = m_out.find(kPlaceholderEnd, i);
            const size_t value = std::stoul(m_out.substr(i + 2, end - i - 2));
            uint32_t number = 0;
            if (kind == 's') {
                number = pcre_of_slot[value];
            } else if (kind == 'j') {
                number = output.js_to_pcre[value - 1];
            } else {
                const std::string& name = m_referenced_names[value];
                // Names are resolved this late so that "\k<x>" may come before "(?<x>...)". A name
                // with no group makes the translation fail.
                const auto found = std::find_if(m_group_names.begin(), m_group_names.end(),
                                                [&](const auto& entry) { return entry.first == name; });
                if (found == m_group_names.end())
                    return make_error("invalid named reference");
                number = output.js_to_pcre[static_cast<size_t>(found->second - 1)];
            }
            out.append(std::to_string(number));
            i = end;
        }
        return output;
    }

  private:
    bool at_end() const { return m_pos >= m_source.size(); }
    // Looks ahead without consuming and gives kEnd past the end, so callers can test several
    // characters ahead without checking the length.
    char32_t peek(size_t ahead = 0) const {
        return m_pos + ahead < m_source.size() ? m_source[m_pos + ahead] : kEnd;
    }
    bool eat(char32_t c) {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    // Keeps the first message, so the innermost cause wins when a caller reports its own failure
    // on the way out. Returning false lets a parser method report and leave in one statement.
    bool fail(std::string message) {
        if (m_error.empty())
            m_error = std::move(message);
        return false;
    }

    // `index` is a place in PCRE2 group order, and inserting there moves the later groups up by
    // one. Slot ids do not change, which is why the placeholders made for helpers hold an id and
    // not a position.
    int new_slot_at(size_t index, int js_group) {
        const int id = static_cast<int>(m_slot_js.size());
        m_slot_js.push_back(js_group);
        m_slots.insert(m_slots.begin() + static_cast<std::ptrdiff_t>(index), id);
        return id;
    }

    // Group numbers are only known at the end; the text carries placeholders until then:
    // 's' a slot id, 'j' an ECMAScript group number, 'n' an index of m_referenced_names.
    static std::string placeholder(char kind, size_t value) {
        return std::string(1, kPlaceholderStart) + kind + std::to_string(value) + kPlaceholderEnd;
    }

    bool disjunction(std::string& out) {
        if (!alternative(out))
            return false;
        while (eat('|')) {
            out.push_back('|');
            if (!alternative(out))
                return false;
        }
        return true;
    }

    // Stops without consuming at "|", ")" or the end, and leaves it to disjunction, the enclosing
    // group or run to handle. An empty alternative, as in "a|", is valid and adds no text.
    bool alternative(std::string& out) {
        while (!at_end() && peek() != '|' && peek() != ')') {
            if (!term(out))
                return false;
        }
        return true;
    }

    // Called after assertions. PCRE2 would accept a quantifier on some of them, so the text has to
    // be rejected here.
    bool no_quantifier_follows() {
        const char32_t c = peek();
        if (c == '*' || c == '+' || c == '?' || c == '{')
            return fail("nothing to repeat");
        return true;
    }

    bool term(std::string& out) {
        const char32_t c = peek();
        if (c == '^' || c == '$') {
            ++m_pos;
            out.push_back(static_cast<char>(c));
            return no_quantifier_follows();
        }
        if (c == '\\' && (peek(1) == 'b' || peek(1) == 'B')) {
            out.append(peek(1) == 'b' ? "\\b" : "\\B");
            m_pos += 2;
            return no_quantifier_follows();
        }
        // Must come before atom is called. group would take the "<" of "(?<=" for the start of a
        // name and the "=" of "(?=" for an invalid flag.
        if (c == '(' && peek(1) == '?') {
            const bool lookahead = peek(2) == '=' || peek(2) == '!';
            const bool lookbehind = peek(2) == '<' && (peek(3) == '=' || peek(3) == '!');
            if (lookahead || lookbehind) {
                const size_t length = lookahead ? 3 : 4;
                for (size_t k = 0; k < length; ++k)
                    out.push_back(static_cast<char>(peek(k)));
                // The three or four characters of the opener are ASCII and spelled the same in
                // PCRE2, so they are copied before m_pos skips them.
                m_pos += length;
                if (!disjunction(out))
                    return false;
                if (!eat(')'))
                    return fail("unterminated group");
                out.push_back(')');
                return no_quantifier_follows();
            }
        }
        const bool is_group = c == '(';
        const size_t atom_start = out.size();
        // Both positions are taken before the atom is parsed. The helper has to be numbered ahead
        // of the groups inside the atom, because its parenthesis is inserted in front of them.
        const size_t slot_index = m_slots.size();
        if (!atom(out))
            return false;
        std::string quantifier_text;
        bool min_is_zero = false;
        if (!quantifier(quantifier_text, min_is_zero))
            return false;
        if (is_group && min_is_zero) {
            // ECMAScript rejects an optional iteration that matches the empty string, so
            // "(.*)?" leaves its group undefined; PCRE2 would take the empty match. A
            // helper group records where the iteration started and a callout fails the
            // iteration when it ends there.
            const int helper = new_slot_at(slot_index, 0);
            // "(a)?" becomes "(?:()(a)(?C"1"))?". The empty group notes where the iteration
            // starts, and the callout names that group. The outer "(?:...)" makes the quantifier
            // added next apply to all three pieces.
            out.insert(atom_start, "(?:()");
            out.append("(?C\"" + placeholder('s', static_cast<size_t>(helper)) + "\"))");
        }
        out.append(quantifier_text);
        return true;
    }

    bool atom(std::string& out) {
        const char32_t c = peek();
        switch (c) {
        case '.':
            ++m_pos;
            // Written out because PCRE2's own "." would still match U+2028, U+2029 and, with the
            // usual newline setting, a carriage return.
            out.append("[^\\n\\r\\x{2028}\\x{2029}]");
            return true;
        case '(':
            return group(out);
        case '[': {
            ++m_pos;
            ClassOperand operand;
            if (!character_class(operand))
                return false;
            out.append(operand.as_expression());
            return true;
        }
        case '\\':
            ++m_pos;
            return atom_escape(out);
        // Reached when a quantifier has no atom before it, as at the start of "*a" or for the
        // second star in "a**".
        case '*':
        case '+':
        case '?':
        case '{':
            return fail("nothing to repeat");
        case '}':
        case ']':
            return fail("lone quantifier bracket");
        default:
            ++m_pos;
            append_literal(out, c);
            return true;
        }
    }

    bool group(std::string& out) {
        ++m_pos; // "("
        if (eat('?')) {
            if (eat(':')) {
                out.append("(?:");
            } else if (eat('<')) {
                std::string name;
                if (!group_name(name))
                    return false;
                // The number is taken when the group opens, before its body is parsed, so "((a)b)"
                // numbers the outer group 1 and the inner one 2, in the order of their opening
                // parentheses.
                ++m_group_count;
                m_group_names.emplace_back(std::move(name), m_group_count);
                new_slot_at(m_slots.size(), m_group_count);
                // The name is not passed on: PCRE2 sees a plain group, and references by name are
                // turned into numbers in run.
                out.push_back('(');
            } else {
                // Modifiers: (?ims-ims:...)
                std::string flags;
                bool seen_dash = false;
                std::u32string used;
                while (!at_end() && peek() != ':') {
                    const char32_t f = peek();
                    if (f == '-' && !seen_dash) {
                        seen_dash = true;
                        // One dash is allowed, and each letter may appear once over both sides of
                        // it. "(?i-s:a)" passes, while "(?i-i:a)" fails.
                        flags.push_back('-');
                    } else if ((f == 'i' || f == 'm' || f == 's') && used.find(f) == std::u32string::npos) {
                        used.push_back(f);
                        flags.push_back(static_cast<char>(f));
                    } else {
                        return fail("invalid group");
                    }
                    ++m_pos;
                }
                // With no letter at all, as in "(?-:a)", `used` is empty and the group is
                // rejected.
                if (!eat(':') || used.empty())
                    return fail("invalid group");
                out.append("(?" + flags + ":");
            }
        } else {
            ++m_group_count;
            new_slot_at(m_slots.size(), m_group_count);
            out.push_back('(');
        }
        if (!disjunction(out))
            return false;
        if (!eat(')'))
            return fail("unterminated group");
        out.push_back(')');
        return true;
    }

    // Used for both "(?<name>" and "\k<name>", with "<" already consumed; it consumes the ">". An
    // empty name is an error.
    bool group_name(std::string& name) {
        bool first = true;
        while (!at_end() && peek() != '>') {
            const char32_t c = peek();
            if (first ? !is_identifier_start(c) : !is_identifier_part(c))
                return fail("invalid capture group name");
            append_utf8(name, c);
            first = false;
            ++m_pos;
        }
        if (!eat('>') || name.empty())
            return fail("invalid capture group name");
        return true;
    }

    // Parses an optional quantifier into `out`; `min_is_zero` tells whether every
    // iteration is optional.
    bool quantifier(std::string& out, bool& min_is_zero) {
        // With no quantifier present nothing is consumed and `min_is_zero` keeps the caller's
        // value, so term sets it to false beforehand.
        const char32_t c = peek();
        if (c == '*' || c == '+' || c == '?') {
            ++m_pos;
            out.push_back(static_cast<char>(c));
            min_is_zero = c != '+';
        } else if (c == '{') {
            ++m_pos;
            std::string min;
            std::string max;
            bool has_comma = false;
            while (peek() < 0x80 && is_ascii_digit(static_cast<int>(peek())))
                min.push_back(static_cast<char>(m_source[m_pos++]));
            if (eat(',')) {
                has_comma = true;
                while (peek() < 0x80 && is_ascii_digit(static_cast<int>(peek())))
                    max.push_back(static_cast<char>(m_source[m_pos++]));
            }
            // The minimum is required, so "{,5}" fails, while "{2,}" is valid and leaves `max`
            // empty for no upper bound. A "{" that does not form a full quantifier is an error and
            // not a literal.
            if (min.empty() || !eat('}'))
                return fail("incomplete quantifier");
            if (!max.empty()) {
                // Compared as digit strings, so huge bounds cannot overflow.
                auto strip = [](const std::string& digits) {
                    const size_t nonzero = digits.find_first_not_of('0');
                    return nonzero == std::string::npos ? std::string("0") : digits.substr(nonzero);
                };
                const std::string low = strip(min);
                const std::string high = strip(max);
                // With leading zeros gone, the longer string is the larger number, and strings of
                // equal length compare in numeric order. "{007,10}" compares "7" with "10" and
                // passes; "{3,2}" fails.
                if (high.size() < low.size() || (high.size() == low.size() && high < low))
                    return fail("numbers out of order in quantifier");
            }
            // True for "{0}", "{00,4}" and the like, where the minimum consists of zeros alone.
            min_is_zero = min.find_first_not_of('0') == std::string::npos;
            out.append("{" + min + (has_comma ? "," + max : "") + "}");
        } else {
            return true;
        }
        // A trailing "?" makes the quantifier lazy, with the same spelling in PCRE2.
        if (eat('?'))
            out.push_back('?');
        return true;
    }

    bool property_escape(bool negated, std::string& out) {
        if (!eat('{'))
            return fail("invalid property name");
        std::string name;
        while (!at_end() && peek() != '}') {
            const char32_t c = peek();
            // Limiting names to these characters keeps braces, colons and control bytes out of the
            // text that is copied into the PCRE2 pattern.
            if (c >= 0x80 || !(is_ascii_alphanumeric(static_cast<int>(c)) || c == '_' || c == '='))
                return fail("invalid property name");
            name.push_back(static_cast<char>(c));
            ++m_pos;
        }
        if (!eat('}') || name.empty())
            return fail("invalid property name");
        std::string pcre_name = name;
        const size_t eq = name.find('=');
        if (eq != std::string::npos) {
            const std::string key = name.substr(0, eq);
            const std::string value = name.substr(eq + 1);
            if (value.empty() || value.find('=') != std::string::npos)
                return fail("invalid property name");
            // PCRE2 takes a general category by its bare value and scripts behind a prefix:
            // "gc=Lu" becomes "\p{Lu}" and "Script=Greek" becomes "\p{sc:Greek}". The value is not
            // looked up here; a name that PCRE2 does not know makes pcre2_compile fail.
            if (key == "General_Category" || key == "gc")
                pcre_name = value;
            else if (key == "Script" || key == "sc")
                pcre_name = "sc:" + value;
            else if (key == "Script_Extensions" || key == "scx")
                pcre_name = "scx:" + value;
            else
                return fail("invalid property name");
        }
        out.append(negated ? "\\P{" : "\\p{");
        out.append(pcre_name);
        out.push_back('}');
        return true;
    }

    // After "\": the escapes shared by atoms and classes. `c` receives the character.
    bool character_escape(char32_t& c, bool in_class) {
        const char32_t e = peek();
        if (e == kEnd)
            return fail("\\ at end of pattern");
        ++m_pos;
        switch (e) {
        case 'f':
            c = 0x0C;
            return true;
        case 'n':
            c = 0x0A;
            return true;
        case 'r':
            c = 0x0D;
            return true;
        case 't':
            c = 0x09;
            return true;
        case 'v':
            c = 0x0B;
            return true;
        case 'c': {
            const char32_t letter = peek();
            if (letter >= 0x80 || !is_ascii_alpha(static_cast<int>(letter)))
                return fail("invalid unicode escape");
            ++m_pos;
            // Keeps the low five bits, so upper and lower case give the same control character:
            // "J" is 74 and "j" is 106, and both leave 10, a line feed.
            c = letter % 32;
            return true;
        }
        case '0':
            // "\0" is the null character only when no digit follows; "\01" is rejected and not
            // read as an octal escape.
            if (peek() < 0x80 && is_ascii_digit(static_cast<int>(peek())))
                return fail("invalid decimal escape");
            c = 0;
            return true;
        case 'x': {
            if (!(peek() < 0x80 && is_ascii_hex_digit(static_cast<int>(peek()))) ||
                !(peek(1) < 0x80 && is_ascii_hex_digit(static_cast<int>(peek(1)))))
                return fail("invalid escape");
            c = static_cast<char32_t>(hex_value(static_cast<int>(peek())) * 16 +
                                      hex_value(static_cast<int>(peek(1))));
            m_pos += 2;
            return true;
        }
        case 'u':
            return unicode_escape(c);
        default:
            break;
        }
        if (is_syntax_character(e) || e == '/') {
            c = e;
            return true;
        }
        // Inside a class "\b" is a backspace. Outside one, term has already handled it as a word
        // boundary.
        if (in_class && (e == 'b')) {
            c = 0x08;
            return true;
        }
        if (in_class && is_class_set_reserved_punctuator(e)) {
            c = e;
            return true;
        }
        return fail("invalid escape");
    }

    // Moves m_pos only on success, so a caller may try it and fall back. On failure `value` may
    // hold a partial result.
    bool hex_digits(size_t count, char32_t& value) {
        value = 0;
        for (size_t k = 0; k < count; ++k) {
            const char32_t d = peek(k);
            if (d >= 0x80 || !is_ascii_hex_digit(static_cast<int>(d)))
                return false;
            value = value * 16 + static_cast<char32_t>(hex_value(static_cast<int>(d)));
        }
        m_pos += count;
        return true;
    }

    bool unicode_escape(char32_t& c) {
        if (eat('{')) {
            char32_t value = 0;
            size_t digits = 0;
            while (peek() < 0x80 && is_ascii_hex_digit(static_cast<int>(peek()))) {
                value = value * 16 + static_cast<char32_t>(hex_value(static_cast<int>(peek())));
                // Checked after each digit, so the value stays small enough for the next
                // multiplication by 16 however many leading zeros or digits follow.
                if (value > 0x10FFFF)
                    return fail("invalid unicode escape");
                ++m_pos;
                ++digits;
            }
            if (digits == 0 || !eat('}'))
                return fail("invalid unicode escape");
            c = value;
            return true;
        }
        if (!hex_digits(4, c))
            return fail("invalid unicode escape");
        if (c >= 0xD800 && c <= 0xDBFF && peek() == '\\' && peek(1) == 'u') {
            const size_t saved = m_pos;
            m_pos += 2;
            char32_t trail = 0;
            if (hex_digits(4, trail) && trail >= 0xDC00 && trail <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (trail - 0xDC00);
                return true;
            }
            // The second escape is not a trail surrogate, so it is left to be parsed as an item of
            // its own and the lead surrogate is returned alone. append_literal then turns that
            // into an expression that matches nothing.
            m_pos = saved;
        }
        return true;
    }

    bool atom_escape(std::string& out) {
        const char32_t e = peek();
        switch (e) {
        case 'd':
        case 'D':
        case 'w':
        case 'W':
            ++m_pos;
            // Passed through unchanged because compile does not set PCRE2_UCP, which keeps these
            // four ASCII-based. "\s" is spelled out instead, since it must also match spaces
            // beyond ASCII.
            out.push_back('\\');
            out.push_back(static_cast<char>(e));
            return true;
        case 's':
            ++m_pos;
            out.append("[" + std::string(kWhitespaceItems) + "]");
            return true;
        case 'S':
            ++m_pos;
            out.append("[^" + std::string(kWhitespaceItems) + "]");
            return true;
        case 'p':
        case 'P':
            ++m_pos;
            return property_escape(e == 'P', out);
        case 'k': {
            ++m_pos;
            if (!eat('<'))
                return fail("invalid named reference");
            std::string name;
            if (!group_name(name))
                return fail("invalid named reference");
            m_referenced_names.push_back(std::move(name));
            // The braces keep a following digit apart from the number: "\k<a>0" can become
            // "\g{1}0" and not a reference to group 10.
            out.append("\\g{" + placeholder('n', m_referenced_names.size() - 1) + "}");
            return true;
        }
        default:
            break;
        }
        if (e >= '1' && e <= '9') {
            int number = 0;
            while (peek() < 0x80 && is_ascii_digit(static_cast<int>(peek()))) {
                // The cap keeps the next step within int: at most 1048576 * 10 + 9.
                number = std::min(number * 10 + static_cast<int>(peek() - '0'), 1 << 20);
                ++m_pos;
            }
            m_backreferences.push_back(number);
            out.append("\\g{" + placeholder('j', static_cast<size_t>(number)) + "}");
            return true;
        }
        char32_t c = 0;
        if (!character_escape(c, false))
            return false;
        append_literal(out, c);
        return true;
    }

    // One ClassSetOperand (or the first character of a range).
    bool class_operand(ClassOperand& operand) {
        const char32_t c = peek();
        if (c == kEnd)
            return fail("unterminated character class");
        if (c == '[') {
            ++m_pos;
            return character_class(operand);
        }
        if (c == '\\') {
            ++m_pos;
            const char32_t e = peek();
            switch (e) {
            case 'd':
            case 'D':
            case 'w':
            case 'W':
                ++m_pos;
                operand.kind = ClassOperand::Kind::Items;
                // Stays in Items form, since PCRE2 accepts these shorthands inside brackets next
                // to other members.
                operand.text = std::string("\\") + static_cast<char>(e);
                return true;
            case 's':
                ++m_pos;
                operand.kind = ClassOperand::Kind::Items;
                operand.text = std::string(kWhitespaceItems);
                return true;
            case 'S':
                ++m_pos;
                // "\S" has no single shorthand here, and a negated list cannot be merged into
                // another bracket list. It therefore becomes an expression that is later joined by
                // alternation.
                operand.kind = ClassOperand::Kind::Expression;
                operand.text = "[^" + std::string(kWhitespaceItems) + "]";
                return true;
            case 'p':
            case 'P':
                ++m_pos;
                operand.kind = ClassOperand::Kind::Items;
                return property_escape(e == 'P', operand.text);
            case 'q':
                ++m_pos;
                return class_strings(operand);
            default:
                operand.kind = ClassOperand::Kind::Character;
                return character_escape(operand.character, true);
            }
        }
        if (is_class_set_syntax_character(c))
            return fail("invalid character in character class");
        // Also catches a set operator with no operand before it, as in "[&&a]".
        if (is_reserved_double_punctuator_character(c) && peek(1) == c)
            return fail("invalid set operation in character class");
        ++m_pos;
        operand.kind = ClassOperand::Kind::Character;
        operand.character = c;
        return true;
    }

    // \q{abc|def}: alternatives of strings, longest first as the v flag matches them.
    bool class_strings(ClassOperand& operand) {
        if (!eat('{'))
            return fail("invalid escape");
        // Starts with one empty string, so "\q{}" yields a single empty alternative, and each "|"
        // opens another one.
        std::vector<std::u32string> strings(1);
        while (true) {
            const char32_t c = peek();
            if (c == kEnd)
                return fail("invalid class string disjunction");
            if (c == '}') {
                ++m_pos;
                break;
            }
            if (c == '|') {
                ++m_pos;
                strings.emplace_back();
                continue;
            }
            ClassOperand character;
            if (c == '\\') {
                ++m_pos;
                if (!character_escape(character.character, true))
                    return false;
            } else {
                if (is_class_set_syntax_character(c))
                    return fail("invalid character in class string disjunction");
                if (is_reserved_double_punctuator_character(c) && peek(1) == c)
                    return fail("invalid character in class string disjunction");
                ++m_pos;
                character.character = c;
            }
            strings.back().push_back(character.character);
        }
        // PCRE2 tries alternatives from left to right, so the order decides the match: "\q{a|bc}"
        // becomes "(?:bc|a)". The stable sort keeps strings of equal length in their written
        // order.
        std::stable_sort(strings.begin(), strings.end(),
                         [](const auto& a, const auto& b) { return a.size() > b.size(); });
        operand.kind = ClassOperand::Kind::Expression;
        operand.text = "(?:";
        for (size_t i = 0; i < strings.size(); ++i) {
            if (i > 0)
                operand.text.push_back('|');
            for (char32_t ch : strings[i])
                append_literal(operand.text, ch);
            // A length of 0 counts as well as one above 1. "\q{a|b}" has single characters only
            // and may still be negated.
            operand.may_contain_strings = operand.may_contain_strings || strings[i].size() != 1;
        }
        operand.text.push_back(')');
        return true;
    }

    // After "[": ClassContents and "]"; the result is one atom.
    bool character_class(ClassOperand& result) {
        const bool negated = eat('^');
        std::string items;
        std::vector<std::string> expressions;
        bool may_contain_strings = false;
        std::string combined; // for intersection and subtraction

        if (peek() != ']') {
            ClassOperand first;
            if (!class_operand(first))
                return false;
            // The first operand is parsed before the kind of class is known. A range cannot be an
            // operand directly: "[a-z&&b]" is rejected further down, while "[[a-z]&&b]" is
            // accepted.
            const bool intersection = peek() == '&' && peek(1) == '&';
            const bool subtraction = peek() == '-' && peek(1) == '-';
            if (intersection || subtraction) {
                const char32_t op = peek();
                std::vector<ClassOperand> operands{std::move(first)};
                while (peek() == op && peek(1) == op) {
                    m_pos += 2;
                    // Rejects "&&&", which would otherwise be read as an operator followed by a
                    // literal "&".
                    if (intersection && peek() == '&')
                        return fail("invalid set operation in character class");
                    ClassOperand next;
                    if (!class_operand(next))
                        return false;
                    operands.push_back(std::move(next));
                }
                // The loop accepts one kind of operator, so a mix such as "[a&&b--c]" stops here
                // and needs inner brackets.
                if (peek() != ']')
                    return fail("invalid set operation in character class");
                combined = "(?:";
                // For single characters, lookaheads test the one position that the last operand
                // then consumes: "[\w&&\d]" becomes "(?:(?=[\w])[\d])".
                if (intersection) {
                    may_contain_strings = true;
                    for (size_t i = 0; i + 1 < operands.size(); ++i)
                        combined.append("(?=" + operands[i].as_expression() + ")");
                    combined.append(operands.back().as_expression());
                    for (const auto& operand : operands)
                        may_contain_strings = may_contain_strings && operand.may_contain_strings;
                } else {
                    // Subtraction tests the removed operands first and then consumes the first
                    // one: "[\w--\d]" becomes "(?:(?![\d])[\w])".
                    for (size_t i = 1; i < operands.size(); ++i)
                        combined.append("(?!" + operands[i].as_expression() + ")");
                    combined.append(operands.front().as_expression());
                    may_contain_strings = operands.front().may_contain_strings;
                }
                combined.push_back(')');
            } else {
                ClassOperand current = std::move(first);
                while (true) {
                    // A dash followed by another dash is a set operator and not a range. For
                    // "[a-z]", `current` holds "a" and the text becomes "\x{61}-\x{7a}".
                    if (current.kind == ClassOperand::Kind::Character && peek() == '-' && peek(1) != '-') {
                        ++m_pos;
                        ClassOperand last;
                        if (!class_operand(last))
                            return false;
                        // Both ends must be single characters, so "[a-\d]" is an error.
                        if (last.kind != ClassOperand::Kind::Character)
                            return fail("invalid character class range");
                        if (last.character < current.character)
                            return fail("range out of order in character class");
                        if (is_surrogate(current.character) || is_surrogate(last.character))
                            return fail("surrogate in character class range");
                        append_hex_escape(items, current.character);
                        items.push_back('-');
                        append_hex_escape(items, last.character);
                    } else if (current.kind == ClassOperand::Kind::Character) {
                        if (!is_surrogate(current.character))
                            append_hex_escape(items, current.character);
                    } else if (current.kind == ClassOperand::Kind::Items) {
                        items.append(current.text);
                    } else {
                        expressions.push_back(current.text);
                        may_contain_strings = may_contain_strings || current.may_contain_strings;
                    }
                    if (peek() == ']')
                        break;
                    if ((peek() == '-' && peek(1) == '-') || (peek() == '&' && peek(1) == '&'))
                        return fail("invalid set operation in character class");
                    // Resets all fields, because class_operand sets only those that its branch
                    // needs.
                    current = ClassOperand{};
                    if (!class_operand(current))
                        return false;
                }
            }
        }
        if (!eat(']'))
            return fail("unterminated character class");
        // The negated forms below consume exactly one character, which has no meaning for a member
        // that can match a longer or an empty string.
        if (negated && may_contain_strings)
            return fail("negated character class may contain strings");

        result.kind = ClassOperand::Kind::Expression;
        result.may_contain_strings = may_contain_strings;
        if (!combined.empty()) {
            // Negation outside a bracket list is a check followed by one character of any kind: it
            // fails where the positive form matches and otherwise takes a single code point.
            result.text = negated ? "(?:(?!" + combined + ")" + std::string(kAnyCharacter) + ")" : combined;
            return true;
        }
        if (expressions.empty()) {
            if (items.empty())
                result.text = negated ? std::string(kAnyCharacter) : std::string(kNothing);
            else
                result.text = (negated ? "[^" : "[") + items + "]";
            return true;
        }
        std::string positive = "(?:";
        bool first_alternative = true;
        if (!items.empty()) {
            // "[a[bc]]" has the item "a" and one nested expression, giving
            // "(?:[\x{61}]|[\x{62}\x{63}])".
            positive.append("[" + items + "]");
            first_alternative = false;
        }
        for (const auto& expression : expressions) {
            if (!first_alternative)
                positive.push_back('|');
            positive.append(expression);
            first_alternative = false;
        }
        positive.push_back(')');
        result.text = negated ? "(?:(?!" + positive + ")" + std::string(kAnyCharacter) + ")" : positive;
        return true;
    }

    std::u32string m_source;
    size_t m_pos = 0;
    std::string m_out;
    std::string m_error;
    int m_group_count = 0;
    // Name and ECMAScript number of each named group, in opening order.
    std::vector<std::pair<std::string, int>> m_group_names;
    // Numbers used in "\1" and the like, kept until run knows how many groups there are.
    std::vector<int> m_backreferences;
    std::vector<std::string> m_referenced_names;
    std::vector<int> m_slots;   // slot ids in PCRE2 group order
    std::vector<int> m_slot_js; // per slot id: its ECMAScript group number, 0 for a helper
};

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

} // namespace

// Owns the PCRE2 code together with the table that goes with it. It is held through a shared
// pointer; a plain copy would free the code twice.
struct RegExp::Compiled {
    pcre2_code* code = nullptr;
    // Counts helper groups too, so it can be larger than js_to_pcre.size(). exec sizes its match
    // block by it.
    uint32_t pcre_captures = 0;
    std::vector<uint32_t> js_to_pcre;
    ~Compiled() { pcre2_code_free(code); }
};

namespace {

// The callout behind the empty-iteration check: its text is the number of the helper
// group that holds the iteration's start.
int reject_empty_iteration(pcre2_callout_block* block, void*) {
    // Callouts given by number have no string; the ones Translator writes do.
    if (block->callout_string == nullptr)
        return 0;
    uint32_t group = 0;
    for (PCRE2_SIZE i = 0; i < block->callout_string_length; ++i)
        group = group * 10 + static_cast<uint32_t>(block->callout_string[i] - '0');
    // capture_top is one above the highest group set so far, so a group at or beyond it has no
    // start to compare.
    if (group >= block->capture_top)
        return 0;
    const PCRE2_SIZE start = block->offset_vector[2 * group];
    // A result of 1 makes PCRE2 backtrack from this point as if an assertion had failed, and 0
    // lets the match go on. In "(a*)?" on "b" the iteration starts and ends at 0, so it is
    // rejected and the group stays unset.
    return start != PCRE2_UNSET && start == block->current_position ? 1 : 0;
}

// Created once, on first use, by the thread-safe initialization of a local static. Later matches
// only read it, so threads can share it, and it lives until the process ends.
pcre2_match_context* match_context() {
    static pcre2_match_context* const context = [] {
        pcre2_match_context* created = pcre2_match_context_create(nullptr);
        pcre2_set_callout(created, reject_empty_iteration, nullptr);
        return created;
    }();
    return context;
}

} // namespace

// Gives the final PCRE2 text, including helper groups and callouts, without compiling it. The
// group table is dropped, so this text alone does not tell which groups are helpers.
Result<std::string> RegExp::translate(std::string_view pattern) {
    auto output = TRY(Translator(pattern).run());
    return std::move(output.pattern);
}

Result<RegExp> RegExp::compile(std::string_view pattern, bool ignore_case) {
    auto output = TRY(Translator(pattern).run());
    const std::string& translated = output.pattern;
    // The flags carry ECMAScript behaviour: UTF-8 text is matched by code point, "$" does not
    // match before a final newline, and a backreference to an unset group matches the empty string
    // instead of failing.
    uint32_t options = PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_UNSET_BACKREF;
    if (ignore_case)
        options |= PCRE2_CASELESS;
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(),
                                     options, &error_code, &error_offset, nullptr);
    // Catches what Translator lets through, such as unknown property names or repeat counts above
    // PCRE2's limit. The message is PCRE2's own.
    if (code == nullptr) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error_code, message, sizeof message);
        return make_error(std::string(reinterpret_cast<const char*>(message)));
    }
    auto compiled = std::make_shared<Compiled>();
    compiled->code = code;
    compiled->js_to_pcre = std::move(output.js_to_pcre);
    (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    // The count is read back from PCRE2 so that it includes the helpers. The result of the JIT
    // step above is ignored because pcre2_match falls back to its interpreter without it.
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &compiled->pcre_captures);
    return RegExp(std::move(compiled));
}

size_t RegExp::capture_count() const {
    // Counts the groups as ECMAScript sees them, without helpers and without the whole match.
    return m_compiled->js_to_pcre.size();
}

// Searches from offset 0 and is not anchored, so a pattern meant to cover the whole subject needs
// "^" and "$". When there is no match, `captures` is left untouched.
bool RegExp::exec(std::string_view subject, std::vector<std::optional<std::string>>* captures) const {
    // One match block per thread, grown to the largest capture count seen.
    thread_local std::unique_ptr<pcre2_match_data, MatchDataDeleter> match_data;
    thread_local uint32_t match_pairs = 0;
    const uint32_t needed = m_compiled->pcre_captures + 1;
    // A block that is larger than needed works for smaller patterns, so it is replaced only when
    // it has to grow. One pair more than the captures is needed for the whole match.
    if (match_pairs < needed) {
        match_data.reset(pcre2_match_data_create(needed, nullptr));
        match_pairs = needed;
    }
    const int rc = pcre2_match(m_compiled->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                               0, 0, match_data.get(), match_context());
    // Negative values cover errors as well as a plain mismatch: ill-formed UTF-8 in the subject or
    // an exceeded match limit also gives false.
    if (rc < 0)
        return false;
    if (captures != nullptr) {
        captures->clear();
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_data.get());
        // Walks the ECMAScript groups in order, so captures[0] is group 1 and helpers are left
        // out. For "(a)?" it reads pair 2 of the offset vector.
        for (const uint32_t i : m_compiled->js_to_pcre) {
            const PCRE2_SIZE start = ovector[2 * i];
            // rc is one above the highest group that was set. An unset group becomes nullopt,
            // which keeps it apart from a group that matched the empty string.
            if (start == PCRE2_UNSET || static_cast<int>(i) >= rc) {
                captures->emplace_back(std::nullopt);
            } else {
                // Copied into a string of its own, so the result does not depend on the subject or
                // on the match block, which the next call on this thread overwrites.
                captures->emplace_back(std::string(subject.substr(start, ovector[2 * i + 1] - start)));
            }
        }
    }
    return true;
}

} // namespace orvane::url

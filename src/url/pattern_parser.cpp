/*
 * Parses a URL pattern string into parts, and turns parts into a regular expression or back into a
 * pattern string. The tokenizer cuts the input into tokens, and the parser groups these into
 * parts, passing fixed text, prefixes and suffixes through the encoding callback. The generators
 * work from the parts and should be given the options the parser had. The pattern generator
 * mirrors the parser's rules, adding braces, a backslash or an explicit group where plain output
 * would parse differently, so a change on one side needs its counterpart on the other.
 */
#include "url/pattern_parser.h"

#include "url/identifier.h"
#include "url/percent_encode.h"

#include <algorithm>

namespace orvane::url::detail {

bool is_valid_name_code_point(char32_t c, bool first) {
    return first ? is_identifier_start(c) : is_identifier_part(c);
}

namespace {

// One left-to-right scan over byte offsets. m_index is where the current token starts and
// m_next_index is just past the last code point read. Adding a token moves m_index on, and run()
// seeks back to it, so a helper may read ahead freely. Token values are views cut from the input,
// which must outlive them.
class Tokenizer {
  public:
    Tokenizer(std::string_view input, TokenizePolicy policy) : m_input(input), m_policy(policy) {}

    Result<std::vector<Token>> run() {
        while (m_index < m_input.size()) {
            seek_and_get_next_code_point(m_index);
            const char32_t c = m_code_point;
            if (c == '*') {
                add_token_with_default_position_and_length(TokenType::Asterisk);
                continue;
            }
            if (c == '+' || c == '?') {
                add_token_with_default_position_and_length(TokenType::OtherModifier);
                continue;
            }
            if (c == '\\') {
                // A final backslash has nothing to escape. Unless the policy is strict, it becomes
                // an InvalidChar token and the scan goes on.
                if (m_index == m_input.size() - 1) {
                    TRY_VOID(tokenizing_error(m_next_index, m_index));
                    continue;
                }
                // The value starts after the backslash while the token's own index stays on it:
                // for `\:` the value is `:`.
                const size_t escaped_index = m_next_index;
                get_next_code_point();
                add_token_with_default_length(TokenType::EscapedChar, m_next_index, escaped_index);
                continue;
            }
            if (c == '{') {
                add_token_with_default_position_and_length(TokenType::Open);
                continue;
            }
            if (c == '}') {
                add_token_with_default_position_and_length(TokenType::Close);
                continue;
            }
            if (c == ':') {
                TRY_VOID(name());
                continue;
            }
            if (c == '(') {
                TRY_VOID(regexp());
                continue;
            }
            add_token_with_default_position_and_length(TokenType::Char);
        }
        add_token_with_default_length(TokenType::End, m_index, m_index);
        return std::move(m_tokens);
    }

  private:
    void get_next_code_point() { m_code_point = decode_utf8_at(m_input, m_next_index); }
    void seek_and_get_next_code_point(size_t index) {
        m_next_index = index;
        get_next_code_point();
    }
    void add_token(TokenType type, size_t next_position, size_t value_position, size_t value_length) {
        m_tokens.push_back(Token{type, m_index, m_input.substr(value_position, value_length)});
        m_index = next_position;
    }
    void add_token_with_default_length(TokenType type, size_t next_position, size_t value_position) {
        add_token(type, next_position, value_position, next_position - value_position);
    }
    void add_token_with_default_position_and_length(TokenType type) {
        add_token_with_default_length(type, m_next_index, m_index);
    }
    // The strict policy ends the whole run with an error. Otherwise the text from value_position
    // to next_position becomes one InvalidChar token and success is returned, so callers must not
    // add a token of their own.
    Result<void> tokenizing_error(size_t next_position, size_t value_position) {
        if (m_policy == TokenizePolicy::Strict)
            return type_error("invalid pattern character at offset " + std::to_string(value_position));
        add_token_with_default_length(TokenType::InvalidChar, next_position, value_position);
        return {};
    }

    // Reads the group name after a colon. The first code point has the narrower test, which
    // refuses digits, so a written name cannot clash with the numeric names the parser hands out.
    Result<void> name() {
        size_t name_position = m_next_index;
        const size_t name_start = name_position;
        while (name_position < m_input.size()) {
            seek_and_get_next_code_point(name_position);
            if (!is_valid_name_code_point(m_code_point, name_position == name_start))
                break;
            name_position = m_next_index;
        }
        // No name follows the colon. Outside strict mode the token covers the colon alone, and
        // scanning resumes right behind it.
        if (name_position <= name_start)
            return tokenizing_error(name_start, m_index);
        add_token_with_default_length(TokenType::Name, name_position, name_start);
        return {};
    }

    // Finds the `)` that matches the opening parenthesis by counting depth. After an error outside
    // strict mode m_index stands just behind the `(`, so the rest is scanned again as ordinary
    // pattern text.
    Result<void> regexp() {
        size_t depth = 1;
        size_t regexp_position = m_next_index;
        const size_t regexp_start = regexp_position;
        bool error = false;
        while (regexp_position < m_input.size()) {
            seek_and_get_next_code_point(regexp_position);
            if (m_code_point >= 0x80) {
                TRY_VOID(tokenizing_error(regexp_start, m_index));
                error = true;
                break;
            }
            // The body is later placed directly after a `(`, where a leading `?`, as in `?:x`,
            // would make that group non-capturing and put the names out of step.
            if (regexp_position == regexp_start && m_code_point == '?') {
                TRY_VOID(tokenizing_error(regexp_start, m_index));
                error = true;
                break;
            }
            if (m_code_point == '\\') {
                if (regexp_position == m_input.size() - 1) {
                    TRY_VOID(tokenizing_error(regexp_start, m_index));
                    error = true;
                    break;
                }
                get_next_code_point();
                if (m_code_point >= 0x80) {
                    TRY_VOID(tokenizing_error(regexp_start, m_index));
                    error = true;
                    break;
                }
                // Steps over the escaped character, so `\(` and `\)` do not change the depth.
                regexp_position = m_next_index;
                continue;
            }
            if (m_code_point == ')') {
                --depth;
                if (depth == 0) {
                    regexp_position = m_next_index;
                    break;
                }
            } else if (m_code_point == '(') {
                ++depth;
                if (regexp_position == m_input.size() - 1) {
                    TRY_VOID(tokenizing_error(regexp_start, m_index));
                    error = true;
                    break;
                }
                const size_t temporary_position = m_next_index;
                get_next_code_point();
                // An inner `(` must be followed by `?`, because a plain one would add a capturing
                // group that has no entry in the names list.
                if (m_code_point != '?') {
                    TRY_VOID(tokenizing_error(regexp_start, m_index));
                    error = true;
                    break;
                }
                // Undoes the look-ahead, so the next round reads the `?` itself.
                m_next_index = temporary_position;
            }
            regexp_position = m_next_index;
        }
        if (error)
            return {};
        if (depth != 0)
            return tokenizing_error(regexp_start, m_index);
        // The position is one past the closing parenthesis, which is left out: `(ab)` at offset 0
        // has start 1 and position 4, so the length is 2.
        const size_t regexp_length = regexp_position - regexp_start - 1;
        if (regexp_length == 0)
            return tokenizing_error(regexp_start, m_index);
        add_token(TokenType::Regexp, regexp_position, regexp_start, regexp_length);
        return {};
    }

    std::string_view m_input;
    TokenizePolicy m_policy;
    std::vector<Token> m_tokens;
    size_t m_index = 0;
    size_t m_next_index = 0;
    char32_t m_code_point = 0;
};

std::string_view modifier_string(PartModifier modifier) {
    switch (modifier) {
    case PartModifier::None:
        return "";
    case PartModifier::Optional:
        return "?";
    case PartModifier::ZeroOrMore:
        return "*";
    case PartModifier::OneOrMore:
        return "+";
    }
    return "";
}

// Matches at least one character, as few as possible, and none of them the delimiter. With the
// delimiter `/` this is `[^\/]+?`.
std::string segment_wildcard_regexp(const PatternOptions& options) {
    return "[^" + escape_regexp_string(options.delimiter) + "]+?";
}

// Walks the token list once. Fixed text gathers in m_pending_fixed_value until a group, a brace
// group with a modifier or the end flushes it as one part. Token pointers stay valid because
// m_tokens is not changed after construction. m_options is a reference, so the options must
// outlive the parser.
class PatternParser {
  public:
    PatternParser(std::vector<Token> tokens, const PatternOptions& options, EncodingCallback encode)
        : m_tokens(std::move(tokens)), m_options(options), m_encode(encode),
          m_segment_wildcard_regexp(segment_wildcard_regexp(options)) {}

    Result<std::vector<Part>> run() {
        while (m_index < m_tokens.size()) {
            // The character is taken before it is known whether a group follows, since it may be
            // that group's prefix. With the prefix option `/`, `/:id` gives one part with prefix
            // `/`, while in `a:id` the `a` goes to the fixed text.
            const Token* char_token = try_consume(TokenType::Char);
            const Token* name_token = try_consume(TokenType::Name);
            const Token* regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
            if (name_token != nullptr || regexp_or_wildcard_token != nullptr) {
                std::string prefix;
                if (char_token != nullptr)
                    prefix = char_token->value;
                if (!prefix.empty() && prefix != m_options.prefix) {
                    m_pending_fixed_value.append(prefix);
                    prefix.clear();
                }
                TRY_VOID(maybe_add_part_from_pending_fixed_value());
                const Token* modifier_token = try_consume_modifier();
                TRY_VOID(add_part(prefix, name_token, regexp_or_wildcard_token, "", modifier_token));
                continue;
            }
            const Token* fixed_token = char_token;
            if (fixed_token == nullptr)
                fixed_token = try_consume(TokenType::EscapedChar);
            if (fixed_token != nullptr) {
                m_pending_fixed_value.append(fixed_token->value);
                continue;
            }
            const Token* open_token = try_consume(TokenType::Open);
            if (open_token != nullptr) {
                // Inside braces the text before and after the group is its prefix and suffix,
                // whatever the prefix option is. With no group, this first call takes all the text
                // and the suffix stays empty.
                const std::string prefix = consume_text();
                name_token = try_consume(TokenType::Name);
                regexp_or_wildcard_token = try_consume_regexp_or_wildcard(name_token);
                const std::string suffix = consume_text();
                TRY_VOID(consume_required(TokenType::Close));
                const Token* modifier_token = try_consume_modifier();
                TRY_VOID(add_part(prefix, name_token, regexp_or_wildcard_token, suffix, modifier_token));
                continue;
            }
            TRY_VOID(maybe_add_part_from_pending_fixed_value());
            // Only End is accepted here, and taking it also finishes the loop. A stray `}` or a
            // modifier straight after plain text fails.
            TRY_VOID(consume_required(TokenType::End));
        }
        return std::move(m_parts);
    }

  private:
    const Token* try_consume(TokenType type) {
        if (m_index >= m_tokens.size() || m_tokens[m_index].type != type)
            return nullptr;
        return &m_tokens[m_index++];
    }
    const Token* try_consume_modifier() {
        const Token* token = try_consume(TokenType::OtherModifier);
        if (token != nullptr)
            return token;
        return try_consume(TokenType::Asterisk);
    }
    const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
        const Token* token = try_consume(TokenType::Regexp);
        // After a name the asterisk is left for the modifier, so `:id*` repeats a named group.
        // Without a name it is the wildcard itself, and in `**` the second one is the modifier.
        if (name_token == nullptr && token == nullptr)
            token = try_consume(TokenType::Asterisk);
        return token;
    }
    Result<void> consume_required(TokenType type) {
        if (try_consume(type) == nullptr)
            return type_error("unexpected token in pattern");
        return {};
    }
    std::string consume_text() {
        std::string result;
        while (true) {
            const Token* token = try_consume(TokenType::Char);
            if (token == nullptr)
                token = try_consume(TokenType::EscapedChar);
            if (token == nullptr)
                break;
            result.append(token->value);
        }
        return result;
    }
    Result<void> maybe_add_part_from_pending_fixed_value() {
        if (m_pending_fixed_value.empty())
            return {};
        Part part;
        part.type = PartType::FixedText;
        // The run is encoded as a whole and not character by character, so the callback sees the
        // complete text. Its failure ends the parse.
        part.value = TRY(m_encode(m_pending_fixed_value));
        m_pending_fixed_value.clear();
        m_parts.push_back(std::move(part));
        return {};
    }
    bool is_duplicate_name(std::string_view name) const {
        return std::any_of(m_parts.begin(), m_parts.end(),
                           [&](const Part& part) { return part.name == name; });
    }

    Result<void> add_part(const std::string& prefix, const Token* name_token,
                          const Token* regexp_or_wildcard_token, const std::string& suffix,
                          const Token* modifier_token) {
        PartModifier modifier = PartModifier::None;
        if (modifier_token != nullptr) {
            if (modifier_token->value == "?")
                modifier = PartModifier::Optional;
            else if (modifier_token->value == "*")
                modifier = PartModifier::ZeroOrMore;
            else if (modifier_token->value == "+")
                modifier = PartModifier::OneOrMore;
        }
        // `{abc}` without a modifier is only text, so the braces vanish and `abc` joins its
        // neighbours in the pending text.
        if (name_token == nullptr && regexp_or_wildcard_token == nullptr && modifier == PartModifier::None) {
            m_pending_fixed_value.append(prefix);
            return {};
        }
        // Earlier text must become a part first, or the parts would be out of order.
        TRY_VOID(maybe_add_part_from_pending_fixed_value());
        if (name_token == nullptr && regexp_or_wildcard_token == nullptr) {
            // `{}?` has nothing to repeat and adds no part.
            if (prefix.empty())
                return {};
            Part part;
            part.type = PartType::FixedText;
            part.value = TRY(m_encode(prefix));
            part.modifier = modifier;
            m_parts.push_back(std::move(part));
            return {};
        }
        std::string regexp_value;
        if (regexp_or_wildcard_token == nullptr)
            regexp_value = m_segment_wildcard_regexp;
        else if (regexp_or_wildcard_token->type == TokenType::Asterisk)
            regexp_value = kFullWildcardRegexp;
        else
            regexp_value = regexp_or_wildcard_token->value;
        PartType type = PartType::Regexp;
        // A group written out in the very text of a wildcard is stored as that wildcard, with an
        // empty value. The generators get the text back from the options or the constant.
        if (regexp_value == m_segment_wildcard_regexp) {
            type = PartType::SegmentWildcard;
            regexp_value.clear();
        } else if (regexp_value == kFullWildcardRegexp) {
            type = PartType::FullWildcard;
            regexp_value.clear();
        }
        std::string name;
        if (name_token != nullptr)
            name = name_token->value;
        else if (regexp_or_wildcard_token != nullptr)
            name = std::to_string(m_next_numeric_name++);
        if (is_duplicate_name(name))
            return type_error("duplicate group name '" + name + "' in pattern");
        Part part;
        part.type = type;
        part.value = std::move(regexp_value);
        part.modifier = modifier;
        part.name = std::move(name);
        part.prefix = TRY(m_encode(prefix));
        part.suffix = TRY(m_encode(suffix));
        m_parts.push_back(std::move(part));
        return {};
    }

    std::vector<Token> m_tokens;
    const PatternOptions& m_options;
    EncodingCallback m_encode;
    std::string m_segment_wildcard_regexp;
    std::vector<Part> m_parts;
    std::string m_pending_fixed_value;
    size_t m_index = 0;
    int m_next_numeric_name = 0;
};

} // namespace

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
    return Tokenizer(input, policy).run();
}

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const PatternOptions& options,
                                               EncodingCallback encode) {
    auto tokens = TRY(tokenize(input, TokenizePolicy::Strict));
    return PatternParser(std::move(tokens), options, encode).run();
}

std::string escape_pattern_string(std::string_view input) {
    std::string result;
    result.reserve(input.size());
    // Working on bytes is enough: the escaped characters are all ASCII, so the bytes of a
    // multi-byte UTF-8 character pass through unchanged.
    for (char c : input) {
        switch (c) {
        case '+':
        case '*':
        case '?':
        case ':':
        case '{':
        case '}':
        case '(':
        case ')':
        case '\\':
            result.push_back('\\');
            break;
        default:
            break;
        }
        result.push_back(c);
    }
    return result;
}

std::string escape_regexp_string(std::string_view input) {
    std::string result;
    result.reserve(input.size());
    for (char c : input) {
        switch (c) {
        case '.':
        case '+':
        case '*':
        case '?':
        case '^':
        case '$':
        case '{':
        case '}':
        case '(':
        case ')':
        case '[':
        case ']':
        case '|':
        case '/':
        case '\\':
            result.push_back('\\');
            break;
        default:
            break;
        }
        result.push_back(c);
    }
    return result;
}

// The expression is anchored at both ends, so it must match the whole input. Each part other than
// fixed text opens one capturing group here and adds one name, in the same order.
RegexpAndNames generate_regexp_and_names(const std::vector<Part>& parts, const PatternOptions& options) {
    RegexpAndNames out;
    std::string& result = out.regexp;
    result = "^";
    for (const Part& part : parts) {
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None) {
                result.append(escape_regexp_string(part.value));
            } else {
                // The group is non-capturing so that it does not shift the numbering of the
                // captures.
                result.append("(?:" + escape_regexp_string(part.value) + ")");
                result.append(modifier_string(part.modifier));
            }
            continue;
        }
        out.names.push_back(part.name);
        std::string regexp_value = part.value;
        if (part.type == PartType::SegmentWildcard)
            regexp_value = segment_wildcard_regexp(options);
        else if (part.type == PartType::FullWildcard)
            regexp_value = kFullWildcardRegexp;
        if (part.prefix.empty() && part.suffix.empty()) {
            if (part.modifier == PartModifier::None || part.modifier == PartModifier::Optional) {
                result.append("(" + regexp_value + ")");
                result.append(modifier_string(part.modifier));
            } else {
                // The repeat sits inside the capture, so the group yields the whole repeated text;
                // a repeat outside would keep only the last round.
                result.append("((?:" + regexp_value + ")");
                result.append(modifier_string(part.modifier));
                result.append(")");
            }
            continue;
        }
        const std::string prefix = escape_regexp_string(part.prefix);
        const std::string suffix = escape_regexp_string(part.suffix);
        if (part.modifier == PartModifier::None || part.modifier == PartModifier::Optional) {
            // Prefix and suffix are matched but left out of the capture, and an optional part
            // drops all three together.
            result.append("(?:" + prefix + "(" + regexp_value + ")" + suffix + ")");
            result.append(modifier_string(part.modifier));
            continue;
        }
        // Rounds are joined by suffix and prefix, and the capture holds everything between the
        // first prefix and the last suffix. `/:a+` with prefix `/` matches `/x/y` and captures
        // `x/y`.
        result.append("(?:" + prefix + "((?:" + regexp_value + ")(?:" + suffix + prefix +
                      "(?:" + regexp_value + "))*)" + suffix + ")");
        // The text above already stands for one or more rounds, so making it optional adds the
        // case of none.
        if (part.modifier == PartModifier::ZeroOrMore)
            result.append("?");
    }
    result.append("$");
    return out;
}

std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options) {
    std::string result;
    for (size_t index = 0; index < parts.size(); ++index) {
        const Part& part = parts[index];
        const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
        const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
        if (part.type == PartType::FixedText) {
            if (part.modifier == PartModifier::None) {
                result.append(escape_pattern_string(part.value));
                continue;
            }
            result.append("{" + escape_pattern_string(part.value) + "}");
            result.append(modifier_string(part.modifier));
            continue;
        }
        // A name that starts with a digit was assigned by the parser, so it is not written out.
        const bool custom_name = !part.name.empty() && !is_ascii_digit(part.name[0]);
        // A suffix, or a prefix other than the one in the options, can only be expressed inside
        // braces.
        bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
        if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard &&
            part.modifier == PartModifier::None && next != nullptr && next->prefix.empty() &&
            next->suffix.empty()) {
            if (next->type == PartType::FixedText) {
                if (!next->value.empty()) {
                    size_t i = 0;
                    // Text that could continue the name must be kept apart: `:a` before the fixed
                    // text `b` would read as `:ab`, so `{:a}b` is written.
                    needs_grouping = is_valid_name_code_point(decode_utf8_at(next->value, i), false);
                }
            } else {
                // An unnamed group right after the name would be taken as that name's own
                // expression, so `:a` before `(x)` becomes `{:a}(x)`.
                needs_grouping = !next->name.empty() && is_ascii_digit(next->name[0]);
            }
        }
        // The text before ends in the prefix character, yet this part has no prefix. Written as
        // `/:a` it would claim the `/` when parsed, so `/{:a}` is written.
        if (!needs_grouping && part.prefix.empty() && previous != nullptr &&
            previous->type == PartType::FixedText && !previous->value.empty() && !options.prefix.empty() &&
            previous->value.ends_with(options.prefix)) {
            needs_grouping = true;
        }
        if (needs_grouping)
            result.append("{");
        result.append(escape_pattern_string(part.prefix));
        if (custom_name)
            result.append(":" + part.name);
        if (part.type == PartType::Regexp) {
            result.append("(" + part.value + ")");
        } else if (part.type == PartType::SegmentWildcard && !custom_name) {
            result.append("(" + segment_wildcard_regexp(options) + ")");
        } else if (part.type == PartType::FullWildcard) {
            // An asterisk directly after a name or an unmodified group would be read as a
            // modifier. The bare `*` is written only where the parser takes it as a wildcard;
            // otherwise the expression is spelled out in parentheses.
            if (!custom_name &&
                (previous == nullptr || previous->type == PartType::FixedText ||
                 previous->modifier != PartModifier::None || needs_grouping || !part.prefix.empty())) {
                result.append("*");
            } else {
                result.append("(" + std::string(kFullWildcardRegexp) + ")");
            }
        }
        // Even inside braces a suffix such as `b` would run into the name, so the backslash in
        // `{:a\b}` keeps them apart.
        if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty()) {
            size_t i = 0;
            if (is_valid_name_code_point(decode_utf8_at(part.suffix, i), false))
                result.append("\\");
        }
        result.append(escape_pattern_string(part.suffix));
        if (needs_grouping)
            result.append("}");
        result.append(modifier_string(part.modifier));
    }
    return result;
}

} // namespace orvane::url::detail

#pragma once

// Internal to src/url: the URLPattern tokenizer, the pattern string parser and the two
// generators (regular expression and normalized pattern string). Pure functions.

#include "support/error.h"
#include "url/url_pattern.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::url::detail {

// A failure that JavaScript reports as a TypeError.
inline std::unexpected<Error> type_error(std::string message) {
    return make_error("TypeError: " + std::move(message), kUrlPatternTypeError);
}

enum class TokenType : uint8_t {
    Open,
    Close,
    Regexp,
    Name,
    Char,
    EscapedChar,
    OtherModifier,
    Asterisk,
    End,
    InvalidChar,
};

struct Token {
    TokenType type;
    size_t index;           // byte offset in the input
    std::string_view value; // a view into the input
};

enum class TokenizePolicy : uint8_t { Strict, Lenient };

// `input` must be valid UTF-8 and outlive the tokens.
Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

enum class PartType : uint8_t { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class PartModifier : uint8_t { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
    PartType type = PartType::FixedText;
    std::string value;
    PartModifier modifier = PartModifier::None;
    std::string name;
    std::string prefix;
    std::string suffix;
};

struct PatternOptions {
    std::string_view delimiter; // one code point or empty
    std::string_view prefix;    // one code point or empty
    bool ignore_case = false;
};

inline constexpr PatternOptions kDefaultOptions{"", "", false};
inline constexpr PatternOptions kHostnameOptions{".", "", false};
inline constexpr PatternOptions kPathnameOptions{"/", "/", false};

using EncodingCallback = Result<std::string> (*)(std::string_view);

Result<std::vector<Part>> parse_pattern_string(std::string_view input, const PatternOptions& options,
                                               EncodingCallback encode);

struct RegexpAndNames {
    std::string regexp;
    std::vector<std::string> names;
};
RegexpAndNames generate_regexp_and_names(const std::vector<Part>& parts, const PatternOptions& options);

std::string generate_pattern_string(const std::vector<Part>& parts, const PatternOptions& options);

std::string escape_pattern_string(std::string_view input);
std::string escape_regexp_string(std::string_view input);

inline constexpr std::string_view kFullWildcardRegexp = ".*";

bool is_valid_name_code_point(char32_t c, bool first);

} // namespace orvane::url::detail

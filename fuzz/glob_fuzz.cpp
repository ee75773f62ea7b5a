// Glob patterns from grants and scopes, matched against labels, URLs and paths a page
// names. Input: a mode byte, the pattern line, then the text. Compiling answers with a
// pattern or an error; matching never fails. On ASCII input (where a character is a
// byte) the matcher must agree with the C library's fnmatch(3) under the same rules; on
// any input, the text written as a pattern (special characters in brackets) matches
// itself.

#include "fuzz_input.h"
#include "support/glob.h"

#include <algorithm>
#include <fnmatch.h>
#include <string>

namespace {

using namespace orvane;
constexpr const char* kTarget = "glob_fuzz";

// The mode's rules in fnmatch flags: no escapes; paths keep "/" and, unless told
// otherwise, a leading "." literal.
int fnmatch_flags(GlobMode mode, LeadingDot dot) {
    int flags = FNM_NOESCAPE;
    if (mode == GlobMode::Path)
        flags |= FNM_PATHNAME | (dot == LeadingDot::RequireLiteral ? FNM_PERIOD : 0);
    return flags;
}

// "*.txt" matches ".txt" here: the run takes nothing and the dot is matched literally.
// fnmatch's FNM_PERIOD refuses any "*" at a leading dot, so it differs on such patterns.
bool stars_before_leading_dot(std::string_view pattern) {
    for (std::size_t start = 0; start <= pattern.size();) {
        std::size_t i = start;
        while (i < pattern.size() && pattern[i] == '*')
            ++i;
        if (i > start && i < pattern.size() && pattern[i] == '.')
            return true;
        const auto slash = pattern.find('/', start);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return false;
}

bool comparable_with_fnmatch(std::string_view pattern, std::string_view text, GlobMode mode, LeadingDot dot) {
    if (mode == GlobMode::Path && dot == LeadingDot::RequireLiteral && stars_before_leading_dot(pattern))
        return false;
    const auto ascii = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c > 0; });
    };
    // Bracketed POSIX classes ("[:alpha:]" and the like) mean something to fnmatch only.
    return ascii(pattern) && ascii(text) && pattern.find("[:") == std::string_view::npos &&
           pattern.find("[=") == std::string_view::npos && pattern.find("[.") == std::string_view::npos;
}

std::string as_literal_pattern(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '*' || c == '?' || c == '[')
            out += std::string("[") + c + "]";
        else
            out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const auto mode = static_cast<GlobMode>(data[0] % 3);
    const auto dot = (data[0] >> 2) & 1 ? LeadingDot::MatchWildcards : LeadingDot::RequireLiteral;
    std::string_view rest = fuzz::as_text(data + 1, size - 1);
    const std::string pattern(fuzz::take_line(rest));
    const std::string text(rest);

    const auto glob = GlobPattern::compile(pattern, mode, dot);
    if (glob) {
        const bool matched = glob->matches(text);
        if (comparable_with_fnmatch(pattern, text, mode, dot) &&
            matched != (::fnmatch(pattern.c_str(), text.c_str(), fnmatch_flags(mode, dot)) == 0) &&
            text.find('\0') == std::string::npos)
            fuzz::fail(kTarget,
                       matched ? "matches where fnmatch does not" : "fnmatch matches, the glob does not",
                       pattern + " | " + text);
    } else if (glob.error().message.rfind("invalid glob pattern: ", 0) != 0) {
        fuzz::fail(kTarget, "an error with another text", glob.error().message);
    }

    const auto literal = GlobPattern::compile(as_literal_pattern(text), mode, dot);
    if (!literal)
        fuzz::fail(kTarget, "a text written as a pattern does not compile", text);
    if (!literal->matches(text))
        fuzz::fail(kTarget, "a text written as a pattern does not match itself", text);
    return 0;
}

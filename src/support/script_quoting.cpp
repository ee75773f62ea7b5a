/*
 * Turns a text into a shell word or an AppleScript string literal, and reads such a literal back.
 * What applescript_string writes, read_applescript_string returns unchanged, since characters
 * other than backslash and double quote pass through both as they are, line breaks included.
 */
#include "support/script_quoting.h"

namespace orvane::script_quoting {

std::string shell_word(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // The text it's becomes 'it'\''s', and an empty text still gives the word ''.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string applescript_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

Result<std::string> read_applescript_string(std::string_view source, size_t& end) {
    if (source.empty() || source.front() != '"')
        return make_error("expected a string literal");
    std::string value;
    for (size_t i = 1; i < source.size(); ++i) {
        char c = source[i];
        if (c == '"') {
            // i is on the closing quote: for "a" followed by more text, end is 3. On an error end
            // keeps its old value.
            end = i + 1;
            return value;
        }
        if (c != '\\') {
            value += c;
            continue;
        }
        // A backslash as the last character has nothing to escape, so the literal counts as not
        // closed.
        if (++i == source.size())
            break;
        switch (source[i]) {
        case '\\':
        case '"':
            value += source[i];
            break;
        case 'n':
            value += '\n';
            break;
        case 'r':
            value += '\r';
            break;
        case 't':
            value += '\t';
            break;
        default:
            return make_error(std::string("unknown escape \\") + source[i] + " in a string literal");
        }
    }
    return make_error("the string literal is not closed");
}

} // namespace orvane::script_quoting

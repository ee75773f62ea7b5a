#include "support/http_text.h"

#include <cctype>

namespace orvane {

bool header_value_is_text(std::string_view value) {
    for (unsigned char c : value) {
        if (c != '\t' && (c < 0x20 || c > 0x7e))
            return false;
    }
    return true;
}

bool is_http_token(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text) {
        bool tchar = std::isalnum(static_cast<unsigned char>(c)) ||
                     std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        if (!tchar)
            return false;
    }
    return true;
}

std::string_view trim_http_whitespace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // ASCII only, whatever the locale: header names are ASCII tokens. Every header of
    // every page call is compared here, so no call per character.
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]) | 0x20;
        if (a[i] != b[i] && (x != (static_cast<unsigned char>(b[i]) | 0x20) || x < 'a' || x > 'z'))
            return false;
    }
    return true;
}

} // namespace orvane

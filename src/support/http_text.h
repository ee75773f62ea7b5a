#pragma once

// Small HTTP text rules shared by the bridge's header and media-type readers: which
// header values are text, tokens, white space trimming, ASCII case-insensitive equality.

#include <string>
#include <string_view>

namespace orvane {

// Visible ASCII and horizontal tab only: what a header value must hold to be read as a
// string.
bool header_value_is_text(std::string_view value);

// An HTTP token: one or more of the characters RFC 9110 calls `tchar`.
bool is_http_token(std::string_view text);

// `text` without leading and trailing spaces and tabs.
std::string_view trim_http_whitespace(std::string_view text);

// ASCII letters compared without case; every other byte as it is.
bool equals_ignoring_case(std::string_view a, std::string_view b);

} // namespace orvane

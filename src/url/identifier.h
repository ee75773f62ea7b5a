#pragma once

// ECMAScript identifier code points, used for URLPattern group names and for named
// groups in regular expressions.

#include <unicode/uchar.h>

namespace orvane::url {

inline bool is_identifier_start(char32_t c) {
    return c == '$' || c == '_' || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
}

inline bool is_identifier_part(char32_t c) {
    return c == '$' || c == 0x200C || c == 0x200D ||
           u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

} // namespace orvane::url

#pragma once

// Text placed inside HTML: escaped so that it stays text, in an element or in a quoted
// attribute value.

#include <string>
#include <string_view>

namespace orvane {

// `&`, `<`, `>`, `"` and `'` as character references; everything else as it is.
std::string html_escape(std::string_view text);

} // namespace orvane

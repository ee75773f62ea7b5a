/*
 * Linear, first-match lookups over request headers and displays, each returning a copy, or nullopt
 * when nothing matches.
 */
#include "platform/platform.h"

#include "support/http_text.h"

#include <algorithm>

namespace orvane::platform {

std::optional<std::string> SchemeRequest::header(std::string_view name) const {
    return find_header(headers, name);
}

std::optional<std::string> find_header(const std::vector<Header>& headers, std::string_view name) {
    for (const auto& h : headers) {
        if (equals_ignoring_case(h.name, name))
            return h.value;
    }
    return std::nullopt;
}

std::optional<Display> display_containing(const std::vector<Display>& displays, PhysicalPosition point) {
    // Right and bottom edges are exclusive: with frames 1920 wide at x 0 and x 1920, a point at x
    // 1920 can only match the second.
    auto it = std::find_if(displays.begin(), displays.end(),
                           [&](const Display& d) { return d.frame.contains(point); });
    if (it == displays.end())
        return std::nullopt;
    return *it;
}

} // namespace orvane::platform

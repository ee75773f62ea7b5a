#include "platform/platform.h"

#include <algorithm>
#include <strings.h>

namespace orvane::platform {

std::optional<std::string> SchemeRequest::header(std::string_view name) const {
    for (const auto& h : headers) {
        if (h.name.size() == name.size() && ::strncasecmp(h.name.data(), name.data(), name.size()) == 0)
            return h.value;
    }
    return std::nullopt;
}

std::optional<Display> display_containing(const std::vector<Display>& displays, PhysicalPosition point) {
    auto it = std::find_if(displays.begin(), displays.end(),
                           [&](const Display& d) { return d.frame.contains(point); });
    if (it == displays.end())
        return std::nullopt;
    return *it;
}

} // namespace orvane::platform

#include "platform/webview_placement.h"

#include <algorithm>
#include <cmath>

namespace orvane::platform {

namespace {

// The factor that takes `from` to `to`; 1 while either is empty (a window not laid out
// yet keeps the bounds as given).
double ratio(double to, double from) {
    return from > 0 && to > 0 ? to / from : 1.0;
}

} // namespace

WebViewPlacement::WebViewPlacement(std::optional<WebViewBounds> bounds, bool auto_resize, LogicalSize area)
    : m_bounds(bounds), m_reference(area), m_auto_resize(auto_resize || !bounds) {}

WebViewBounds WebViewPlacement::in(LogicalSize area) const {
    if (!m_bounds)
        return {{0, 0}, area};
    if (!m_auto_resize)
        return *m_bounds;
    const double sx = ratio(area.width, m_reference.width);
    const double sy = ratio(area.height, m_reference.height);
    return {{m_bounds->position.x * sx, m_bounds->position.y * sy},
            {m_bounds->size.width * sx, m_bounds->size.height * sy}};
}

void WebViewPlacement::move(LogicalPosition position, LogicalSize area) {
    WebViewBounds now = in(area);
    now.position = position;
    m_bounds = now;
    m_reference = area;
}

void WebViewPlacement::resize(LogicalSize size, LogicalSize area) {
    WebViewBounds now = in(area);
    now.size = size;
    m_bounds = now;
    m_reference = area;
}

void WebViewPlacement::set_auto_resize(bool auto_resize, LogicalSize area) {
    if (auto_resize == m_auto_resize)
        return;
    // Both ways the web view stays where it is now; only later area changes differ.
    m_bounds = in(area);
    m_reference = area;
    m_auto_resize = auto_resize;
}

PhysicalRect physical_bounds(const WebViewBounds& bounds, double scale_factor) {
    auto length = [&](double logical) {
        return static_cast<uint32_t>(std::lround(std::max(0.0, logical) * scale_factor));
    };
    auto coordinate = [&](double logical) {
        return static_cast<int32_t>(std::lround(logical * scale_factor));
    };
    return {{coordinate(bounds.position.x), coordinate(bounds.position.y)},
            {length(bounds.size.width), length(bounds.size.height)}};
}

} // namespace orvane::platform

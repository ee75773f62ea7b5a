#pragma once

// Where a web view sits in its window's content area, as both backends keep it: fixed
// bounds, bounds that keep their proportion to the area (auto-resize), or the whole area.
// Logical pixels. Pure value; any thread.

#include "platform/platform.h"

#include <optional>

namespace orvane::platform {

class WebViewPlacement {
  public:
    // Bounds given against an area of `area`'s size; no bounds: the whole area, however
    // large it gets (auto-resize is then implied).
    WebViewPlacement(std::optional<WebViewBounds> bounds, bool auto_resize, LogicalSize area);

    // Where the web view goes in an area of `area`'s size.
    WebViewBounds in(LogicalSize area) const;
    bool auto_resize() const { return m_auto_resize; }

    // Each takes the area's present size: an auto-resizing web view scales from there.
    void move(LogicalPosition position, LogicalSize area);
    void resize(LogicalSize size, LogicalSize area);
    void set_auto_resize(bool auto_resize, LogicalSize area);

  private:
    std::optional<WebViewBounds> m_bounds; // none: the whole area
    LogicalSize m_reference;               // the area m_bounds was given for
    bool m_auto_resize = true;
};

// Physical pixels of `bounds` at `scale_factor`, rounded as window sizes are.
PhysicalRect physical_bounds(const WebViewBounds& bounds, double scale_factor);

} // namespace orvane::platform

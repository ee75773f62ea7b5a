#include "platform/gtk/unsupported_settings.h"

#include <cstdio>

namespace orvane::platform::gtk {

std::vector<std::string> unsupported_settings(const WindowAttributes& a) {
    std::vector<std::string> out;
    // The window manager draws (or not) the shadow of the frames it draws; the shell
    // removes it only from title bars GTK draws (transparent and overlay styles).
    if (!a.shadow && a.decorations && a.title_bar_style == TitleBarStyle::Visible)
        out.emplace_back("shadow");
    // X11 lets any client read any window's pixels.
    if (a.content_protected)
        out.emplace_back("contentProtected");
    // There are no system window tabs to group into.
    if (a.tabbing_identifier)
        out.emplace_back("tabbingIdentifier");
    return out;
}

std::vector<std::string> unsupported_settings(const WebViewAttributes& a) {
    std::vector<std::string> out;
    if (a.background_throttling)
        out.emplace_back("backgroundThrottling");
    // WebKitGTK takes no command-line switches for its web processes.
    if (a.additional_browser_args)
        out.emplace_back("additionalBrowserArgs");
    return out;
}

void declare_unsupported(const std::vector<std::string>& settings) {
    if (settings.empty())
        return;
    std::string names;
    for (const auto& name : settings)
        names += (names.empty() ? "" : ", ") + name;
    std::fprintf(stderr, "orvane: not available on this desktop, left out: %s\n", names.c_str());
}

} // namespace orvane::platform::gtk

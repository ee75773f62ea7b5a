#pragma once

// Window and web view settings that X11, GTK and WebKitGTK offer no way to honour. Asking
// for one is not an error (the window is still made), but the shell says so once, on
// standard error, instead of dropping it silently.

#include "platform/platform.h"

#include <string>
#include <vector>

namespace orvane::platform::gtk {

// The settings of `attributes` that differ from their defaults and cannot take effect.
std::vector<std::string> unsupported_settings(const WindowAttributes& attributes);
std::vector<std::string> unsupported_settings(const WebViewAttributes& attributes);

// Writes one line naming `settings`, when there are any.
void declare_unsupported(const std::vector<std::string>& settings);

} // namespace orvane::platform::gtk

#pragma once

// What a web view is made with: its native attributes from a window entry, and the
// handlers that take its page's happenings to the bridge and the plugins. Shared by
// window creation and by web views added to a window later. Main thread only.

#include "app/app_handle.h"
#include "app/app_state.h"
#include "app/window_config.h"
#include "platform/platform.h"
#include "support/error.h"

#include <string>

namespace orvane {

// The URL the entry's web view loads: external URLs as they are, application paths
// resolved against `base_url`.
std::string resolve_webview_url(const WebviewUrl& url, const std::string& base_url);

// The resolved URL of `config`, or the error for a "data:" URL.
Result<std::string> webview_url(const AppState& state, const WindowConfig& config);

// The attributes of web view `config.label` in window `window_label`: the page scripts,
// the custom schemes and the entry's web view settings, loading `url`. It fills its
// window; a caller that places it sets `bounds`.
Result<platform::WebViewAttributes> webview_attributes(const AppState& state, const WindowConfig& config,
                                                       const std::string& window_label, std::string url);

// The handlers of web view `label`. Each happening is attributed to the window that holds
// the web view at that moment, so they stay right when it moves to another window. They
// do not keep the application alive.
platform::WebViewHandlers webview_handlers(const AppHandle& app, const std::string& label);

} // namespace orvane

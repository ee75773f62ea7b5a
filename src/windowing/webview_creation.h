#pragma once

// Web views beyond the one a window is created with: adding one to a window, closing
// one, moving one into another window. Main thread only.

#include "app/app_handle.h"
#include "app/window_config.h"
#include "platform/platform.h"
#include "support/error.h"

#include <string>
#include <string_view>

namespace orvane {

// Where an added web view sits in its window, and whether it follows the window's size.
struct WebviewPlacementRequest {
    platform::WebViewBounds bounds; // logical pixels in the window's content area
    bool auto_resize = false;
};

// Adds web view `config.label` to window `window_label`, made from the web view keys of
// the entry (URL, user agent, data store, transparency, background colour, focus, zoom
// hotkeys, drag and drop, ...), at `placement`. Registers it, calls every plugin's
// `webview_created` and emits "vossa://webview-created" to the window. Fails with the
// label errors of window creation, "window not found", the "data:" URL error or the
// platform's error; on error nothing is registered.
Result<void> add_webview(const AppHandle& app, const std::string& window_label, const WindowConfig& config,
                         const WebviewPlacementRequest& placement);

// Closes web view `label`: it leaves the tables and its window, and `WebviewDestroyed`
// is delivered. Its window stays, even with no web view left. "webview not found" when
// there is none.
Result<void> close_webview(const AppHandle& app, std::string_view label);

// Moves web view `label`, with its page and place, into window `window_label`.
// "webview not found" or "window not found" when either is missing.
Result<void> reparent_webview(const AppHandle& app, std::string_view label, const std::string& window_label);

} // namespace orvane

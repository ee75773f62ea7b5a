#pragma once

// Turning a window entry into a native window with one web view filling it, and the
// life of that window afterwards: window events, close requests and destruction. What
// the web view is made with is webview_setup.h. Main thread only.

#include "app/app_handle.h"
#include "app/window_config.h"
#include "platform/platform.h"
#include "support/error.h"
#include "windowing/webview_setup.h"

#include <optional>
#include <string_view>
#include <vector>

namespace orvane {

// Letters and digits (Unicode alphanumerics), "-", "/", ":" and "_".
Result<void> check_label(std::string_view label);

// The display a window lands on: the one containing the requested logical position,
// else the primary display.
std::optional<platform::Display> choose_display(const std::vector<platform::Display>& displays,
                                                std::optional<platform::Display> primary,
                                                std::optional<platform::LogicalPosition> position);

// The native attributes for `config` on `display` (placement, overflow, centring).
platform::WindowAttributes window_attributes(const WindowConfig& config,
                                             const std::optional<platform::Display>& display);

// Creates, registers and announces the window and its web view. On error nothing is
// registered.
Result<void> create_window(const AppHandle& app, const WindowConfig& config);

// Runs the close-request flow, as if the window's close button were pressed.
void request_close(const AppHandle& app, std::string_view label);
// Destroys the window without a close request.
void destroy_window(const AppHandle& app, std::string_view label);

} // namespace orvane

#pragma once

// The window questions: getters that read the target window (or the displays around
// it) at the moment the main thread runs them.

#include "ipc/call.h"
#include "plugins/window/window_target.h"

#include <optional>
#include <string_view>

namespace orvane::plugins::window {

// The work of getter `command`, with its arguments read; none when `command` is not a
// getter. Fails on an ill-typed argument.
std::optional<Result<WindowWork>> getter(const ipc::Invoke& invoke);

// The labels of all windows, in creation order. Any thread.
nlohmann::json all_windows(const AppHandle& app);

} // namespace orvane::plugins::window

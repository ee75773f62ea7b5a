#pragma once

// The window setters and actions: each reads its arguments, then changes the target
// window on the main thread and answers null once the change is made.

#include "ipc/call.h"
#include "plugins/window/window_target.h"

#include <optional>

namespace orvane::plugins::window {

// The work of setter or action `command`, with its arguments read; none when `command`
// is neither. Fails on a missing or ill-typed argument.
std::optional<Result<WindowWork>> action(const ipc::Invoke& invoke);

} // namespace orvane::plugins::window

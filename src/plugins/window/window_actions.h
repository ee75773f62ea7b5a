#pragma once

// The window actions: each takes only "label", changes the target window on the main
// thread and answers null once the change is made.

#include "ipc/call.h"
#include "plugins/window/window_target.h"

#include <optional>

namespace orvane::plugins::window {

// The work of action `command`; none when `command` is not an action.
std::optional<Result<WindowWork>> action(const ipc::Invoke& invoke);

} // namespace orvane::plugins::window

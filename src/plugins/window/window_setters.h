#pragma once

// The window setters: each reads "value", then changes the target window on the main
// thread and answers null once the change is made. What this desktop cannot do (progress
// bars, badges, effects) is read and checked all the same, and answered null.

#include "ipc/call.h"
#include "plugins/window/window_target.h"

#include <optional>

namespace orvane::plugins::window {

// The work of setter `command`, with its value read; none when `command` is not a setter.
// Fails on a missing or ill-typed value.
std::optional<Result<WindowWork>> setter(const ipc::Invoke& invoke);

} // namespace orvane::plugins::window

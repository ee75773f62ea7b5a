#pragma once

// Which window a command is about, and running the command's work on it on the main
// thread.

#include "app/app_handle.h"
#include "ipc/call.h"
#include "platform/platform.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvane::plugins::window {

// The label of the target window: "label" when given and not null, else the window of
// the calling web view. Any thread; fails only on an ill-typed "label".
Result<std::string> target_label(const ipc::Invoke& invoke);

// Main thread. The window registered under `label`, or "window not found".
Result<platform::Window*> find_window(const AppHandle& app, std::string_view label);

// A command's work on its target window, run on the main thread; its result is the answer.
using WindowWork = std::function<Result<nlohmann::json>(const AppHandle& app, const std::string& label,
                                                        platform::Window& window)>;

// Resolves the target, runs `work` on it on the main thread (inline when already there)
// and answers the call with the result. Any thread.
void run_on_target(ipc::Invoke& invoke, WindowWork work);

} // namespace orvane::plugins::window

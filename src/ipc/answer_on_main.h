#pragma once

// Command work that touches the desktop runs on the main thread; the call is answered
// when it has run.

#include "ipc/call.h"

#include <functional>
#include <nlohmann/json.hpp>

namespace orvane::ipc {

// Runs `work` on the main thread (inline when already there) and answers the call with
// its result. Any thread.
void answer_on_main(const Invoke& invoke, std::function<Result<nlohmann::json>(const AppHandle&)> work);

} // namespace orvane::ipc

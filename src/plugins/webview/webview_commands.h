#pragma once

// The commands about one web view (the target, see webview_target.h): where it is, and
// the setters and actions. Each reads its arguments first, then does its work on the
// main thread and answers once the work is done.

#include "ipc/call.h"
#include "plugins/webview/webview_target.h"

#include <optional>

namespace orvane::plugins::webview {

// The work of `invoke.command`, with its arguments read; none when the command is not
// about one web view. Fails on a missing or ill-typed argument, naming command and key.
std::optional<Result<WebviewWork>> target_command(const ipc::Invoke& invoke);

} // namespace orvane::plugins::webview

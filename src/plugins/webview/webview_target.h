#pragma once

// Which web view a command is about, and running the command's work on it on the main
// thread.

#include "app/app_handle.h"
#include "ipc/call.h"
#include "platform/platform.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace orvane::plugins::webview {

// A command's target web view, as found on the main thread when its work runs.
struct Target {
    AppHandle app;
    std::string label;
    std::string window_label;
    platform::WebView& view;
    double scale_factor = 1.0; // of its window: physical arguments are divided by it
};

// A command's work on its target, main thread: answers through the resolver, now or
// later, once.
using WebviewWork = std::function<void(const Target& target, const ipc::Resolver& resolver)>;
// Work whose result is its answer, given at once.
using WebviewQuestion = std::function<Result<nlohmann::json>(const Target& target)>;
WebviewWork answer_now(WebviewQuestion question);

// The label of the target web view: "label" when given and not null, else the calling
// web view. Any thread; fails only on an ill-typed "label".
Result<std::string> target_label(const ipc::Invoke& invoke);

// Resolves the target and runs `work` on it on the main thread (inline when already
// there); "webview not found" when there is no such web view by then. Any thread.
void run_on_target(ipc::Invoke& invoke, WebviewWork work);

// Runs `work` on the main thread (inline when already there) and answers with its
// result. Any thread.
void answer_on_main(ipc::Invoke& invoke, std::function<Result<nlohmann::json>(const AppHandle& app)> work);

} // namespace orvane::plugins::webview

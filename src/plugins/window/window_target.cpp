/*
 * Settles which window a command is about and runs the command's work on it. The label is fixed on
 * the calling thread, then travels with the work inside the closure given to ipc::answer_on_main,
 * which finds the window and passes it on.
 */
#include "plugins/window/window_target.h"

#include "ipc/answer_on_main.h"
#include "ipc/args.h"
#include "manager/window_manager.h"

namespace orvane::plugins::window {

Result<std::string> target_label(const ipc::Invoke& invoke) {
    auto label = TRY(ipc::optional_arg<std::string>(invoke, "label"));
    return label.value_or(invoke.webview.window_label);
}

Result<platform::Window*> find_window(const AppHandle& app, std::string_view label) {
    auto* window = window_table(app).native(label);
    if (!window)
        return make_error("window not found");
    return window;
}

void run_on_target(ipc::Invoke& invoke, WindowWork work) {
    auto label = target_label(invoke);
    // An ill-typed label is answered here, so the work never runs.
    if (!label)
        return invoke.resolver.reject(label.error());
    // The window is looked up when the work runs, not before: it may be gone by then.
    ipc::answer_on_main(
        invoke,
        [label = std::move(*label), work = std::move(work)](const AppHandle& app) -> Result<nlohmann::json> {
            // A missing window ends the closure with its error, so `work` can rely on a live
            // reference.
            auto* window = TRY(find_window(app, label));
            return work(app, label, *window);
        });
}

} // namespace orvane::plugins::window

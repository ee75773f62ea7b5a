/*
 * Carries a command's work to the main thread and its answer back through the resolver. The
 * closures own copies of the app handle, label and resolver, because the invoke is only borrowed
 * and may be gone when a posted task runs.
 */
#include "plugins/webview/webview_target.h"

#include "ipc/args.h"
#include "manager/window_manager.h"

namespace orvane::plugins::webview {

namespace {

void run_on_main(const AppHandle& app, std::function<void()> task) {
    // On the main thread the task runs before this returns, so the invoke may already be answered
    // when the caller continues.
    if (app.is_main_thread())
        task();
    else
        app.post_to_main(std::move(task));
}

} // namespace

WebviewWork answer_now(WebviewQuestion question) {
    return [question = std::move(question)](const Target& target, const ipc::Resolver& resolver) {
        resolver.respond_with(question(target));
    };
}

Result<std::string> target_label(const ipc::Invoke& invoke) {
    auto label = TRY(ipc::optional_arg<std::string>(invoke, "label"));
    return label.value_or(invoke.webview.label);
}

void run_on_target(ipc::Invoke& invoke, WebviewWork work) {
    auto label = target_label(invoke);
    if (!label)
        return invoke.resolver.reject(label.error());
    // The web view is looked up when the work runs, not before: it may be gone by then.
    run_on_main(invoke.app(), [app = invoke.app(), label = std::move(*label), work = std::move(work),
                               resolver = invoke.resolver] {
        auto window = webview_table(app).window_of(label);
        auto* view = webview_table(app).native(label);
        // Both lookups must succeed, since the Target needs the window's label and a reference to
        // the native view.
        if (!window || !view)
            return resolver.reject(Error("webview not found"));
        // Without a native window the scale is 1.0, which leaves physical values unchanged when
        // they are converted.
        auto* host = window_table(app).native(*window);
        work(Target{app, label, *window, *view, host ? host->scale_factor() : 1.0}, resolver);
    });
}

void answer_on_main(ipc::Invoke& invoke, std::function<Result<nlohmann::json>(const AppHandle& app)> work) {
    run_on_main(invoke.app(), [app = invoke.app(), work = std::move(work), resolver = invoke.resolver] {
        resolver.respond_with(work(app));
    });
}

} // namespace orvane::plugins::webview

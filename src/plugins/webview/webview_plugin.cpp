#include "plugins/webview/webview_plugin.h"

#include "app/app_handle.h"
#include "ipc/args.h"
#include "manager/window_manager.h"
#include "support/raw_template.h"

namespace orvane::embedded {
extern const std::string_view print_override_js;
} // namespace orvane::embedded

namespace orvane::plugins {

namespace {

using nlohmann::json;

// The web view a command is about: "label" when given, else the caller; with the label
// of the window that holds it.
Result<WebviewRef> target_webview(const ipc::Invoke& invoke) {
    auto label = TRY(ipc::optional_arg<std::string>(invoke, "label"));
    std::string webview = label.value_or(invoke.webview.label);
    auto window = webview_table(invoke.app()).window_of(webview);
    if (!window)
        return make_error("webview not found");
    return WebviewRef{invoke.app(), webview, *window};
}

// Member order matters to the page ("window_label" first), so the text is written from
// an ordered object.
std::string all_webviews(const AppHandle& app) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& label : webview_table(app).labels()) {
        if (auto window = webview_table(app).window_of(label))
            out.push_back(nlohmann::ordered_json{{"window_label", *window}, {"label", label}});
    }
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Main thread. The web view fills its window's content area, so its frame is the
// window's inner area at the origin.
Result<json> webview_frame(const WebviewRef& webview, bool size) {
    auto* window = window_table(webview.app).native(webview.window_label);
    if (!window || !webview_table(webview.app).contains(webview.label))
        return make_error("webview not found");
    if (size) {
        auto s = window->inner_size();
        return json{{"width", s.width}, {"height", s.height}};
    }
    return json{{"x", 0}, {"y", 0}};
}

// Runs `question` about the target web view on the main thread and answers with it.
void answer_on_main(ipc::Invoke& invoke, bool size) {
    auto target = target_webview(invoke);
    if (!target)
        return invoke.resolver.reject(target.error());
    auto resolver = invoke.resolver;
    auto ask = [target = *target, size, resolver] { resolver.respond_with(webview_frame(target, size)); };
    if (invoke.app().is_main_thread())
        ask();
    else
        invoke.app().post_to_main(std::move(ask));
}

} // namespace

std::shared_ptr<Plugin> webview_plugin() {
    return PluginBuilder("webview")
        .js_init_script(std::string(script_file_text(embedded::print_override_js)))
        .invoke_handler([](ipc::Invoke& invoke) {
            if (invoke.command == "get_all_webviews") {
                invoke.resolver.respond(ipc::CallOk{ipc::JsonText{all_webviews(invoke.app())}});
                return true;
            }
            if (invoke.command == "webview_size" || invoke.command == "webview_position") {
                answer_on_main(invoke, invoke.command == "webview_size");
                return true;
            }
            return false;
        })
        .build();
}

} // namespace orvane::plugins

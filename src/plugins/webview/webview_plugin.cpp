/*
 * Assembles the webview plugin from its page script and a handler that tries the command groups in
 * turn. The list of web views is answered directly, creation commands answer for themselves, and
 * the rest yield work that run_on_target carries out. Returning false leaves the invoke
 * unanswered.
 */
#include "plugins/webview/webview_plugin.h"

#include "app/app_handle.h"
#include "manager/window_manager.h"
#include "plugins/webview/webview_commands.h"
#include "plugins/webview/webview_creation_commands.h"
#include "plugins/webview/webview_target.h"
#include "support/raw_template.h"

namespace orvane::embedded {
// A const at namespace scope has internal linkage by default; extern lets this name refer to the
// definition in another translation unit.
extern const std::string_view print_override_js;
} // namespace orvane::embedded

namespace orvane::plugins {

namespace {

using nlohmann::json;

// Member order matters to the page ("window_label" first), so the text is written from
// an ordered object.
std::string all_webviews(const AppHandle& app) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& label : webview_table(app).labels()) {
        // A label for which no window is found is left out of the list.
        if (auto window = webview_table(app).window_of(label))
            out.push_back(nlohmann::ordered_json{{"window_label", *window}, {"label", label}});
    }
    // With the replace handler, invalid UTF-8 in a label becomes U+FFFD; the default handler would
    // throw.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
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
            if (webview::handle_creation_command(invoke))
                return true;
            auto work = webview::target_command(invoke);
            if (!work)
                return false;
            // The outer optional said whether the command is known; the inner result says whether
            // its arguments could be read.
            if (!*work)
                invoke.resolver.reject(work->error());
            else
                webview::run_on_target(invoke, std::move(**work));
            return true;
        })
        .build();
}

} // namespace orvane::plugins

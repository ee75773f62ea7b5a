#include "plugins/webview/webview_creation_commands.h"

#include "app/window_config.h"
#include "ipc/args.h"
#include "plugins/webview/webview_target.h"
#include "windowing/webview_creation.h"
#include "windowing/window_creation.h"
#include "windowing/window_entry_arg.h"

namespace orvane::plugins::webview {

namespace {

using nlohmann::json;

// "options" read as a window entry, keys given twice in the sent text included; its
// failures name the command and the key.
Result<WindowConfig> read_options(const ipc::Invoke& invoke, const json& options) {
    auto config = read_window_config(options, ipc::repeated_members(invoke, "options"));
    if (!config)
        return std::unexpected(ipc::invalid_args("options", invoke.command, config.error().message));
    return config;
}

// A create_webview call after parsing. It owns all its data, so it can be moved into a task that
// runs after the invoke is gone.
struct WebviewRequest {
    std::string window_label;
    WindowConfig config;
    WebviewPlacementRequest placement;
};

Result<WebviewRequest> read_webview_request(const ipc::Invoke& invoke) {
    auto window = TRY(ipc::optional_arg<std::string>(invoke, "windowLabel"));
    auto options = TRY(ipc::arg<json>(invoke, "options"));
    auto fail = [&](const std::string& reason) {
        return std::unexpected(ipc::invalid_args("options", invoke.command, reason));
    };
    // Tested before the label: contains is false for anything that is not an object, so a string
    // or array would otherwise be reported as lacking `label`.
    if (!options.is_object())
        return fail(json_read::invalid_type(options, "struct WebviewOptions").message);
    // A web view has no label to fall back on: the entry's default is the main window's.
    if (!options.contains("label"))
        return fail("missing field `label`");
    WebviewRequest request;
    request.window_label = window.value_or(invoke.webview.window_label);
    request.config = TRY(read_options(invoke, options));
    const WindowConfig& c = request.config;
    // The place comes from the same entry as the other options: "x": 10 without "y" gives the
    // position 10, 0. Width and height need no fallback here because the entry already carries
    // defaults.
    request.placement.bounds = {{c.x.value_or(0), c.y.value_or(0)}, {c.width, c.height}};
    // Read from the raw options, as the placement and not the window entry holds it. Null counts
    // as absent and leaves the placement's default.
    if (auto it = options.find("autoResize"); it != options.end() && !it->is_null()) {
        auto auto_resize = json_read::boolean(*it);
        if (!auto_resize)
            return fail("autoResize: " + auto_resize.error().message);
        request.placement.auto_resize = *auto_resize;
    }
    return request;
}

void create_webview(ipc::Invoke& invoke) {
    auto request = read_webview_request(invoke);
    if (!request)
        return invoke.resolver.reject(request.error());
    answer_on_main(invoke, [request = std::move(*request)](const AppHandle& app) -> Result<json> {
        TRY_VOID(add_webview(app, request.window_label, request.config, request.placement));
        return json(nullptr);
    });
}

} // namespace

bool handle_creation_command(ipc::Invoke& invoke) {
    if (invoke.command == "create_webview_window") {
        create_window_for_page(invoke);
        return true;
    }
    if (invoke.command == "create_webview") {
        create_webview(invoke);
        return true;
    }
    return false;
}

} // namespace orvane::plugins::webview

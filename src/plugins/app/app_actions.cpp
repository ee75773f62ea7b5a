/*
 * Matches the command name against a chain of branches and answers through the call's resolver.
 * Commands that touch windows or data stores go to `ipc::answer_on_main` as functions of the
 * AppHandle; their arguments are parsed first and captured by value, so a bad argument is rejected
 * before anything is handed over. The default icon is answered directly, from the configuration
 * and the caller's resource table. Actions with nothing to report answer null.
 */
#include "plugins/app/app_actions.h"

#include "app/app_handle.h"
#include "app/window_config.h"
#include "ipc/answer_on_main.h"
#include "ipc/args.h"
#include "manager/window_manager.h"
#include "resources/image.h"
#include "resources/resources_plugin.h"
#include "windowing/app_visibility.h"

namespace orvane::plugins::app {

namespace {

using nlohmann::json;

// One appearance for every window; none follows the system again.
Result<json> set_app_theme(const AppHandle& app, std::optional<platform::Theme> theme) {
    // A label may come without a native window; it is skipped and the remaining windows still
    // change.
    for (const auto& label : window_table(app).labels()) {
        if (auto* window = window_table(app).native(label))
            window->set_theme(theme);
    }
    return nullptr;
}

// This desktop has no Dock: the closest thing is the application's entries in the
// taskbar, one per window, which leave it together.
Result<json> set_dock_visibility(const AppHandle& app, bool visible) {
    for (const auto& label : window_table(app).labels()) {
        if (auto* window = window_table(app).native(label))
            window->set_skip_taskbar(!visible);
    }
    return nullptr;
}

// The configured icon as a new image in the caller's table; null without one.
Result<json> default_window_icon(const ipc::Invoke& invoke) {
    const auto& icon = invoke.app().config().default_window_icon;
    // A zero in either dimension counts as no icon, and null is answered before the caller's table
    // is looked up.
    if (icon.width == 0 || icon.height == 0)
        return nullptr;
    // Every call builds another Image, so two calls put two separate entries in the table.
    auto image = std::make_shared<resources::Image>(resources::Image{icon.rgba, icon.width, icon.height});
    auto table = TRY(resources::webview_table(invoke));
    return json(TRY(table->add(std::move(image))));
}

Result<json> data_store_identifiers(const AppHandle& app) {
    // Started as an array because a default json is null: with no stores the page gets [] rather
    // than null.
    json ids = json::array();
    for (const auto& id : app.platform().data_store_identifiers())
        ids.push_back(id);
    return ids;
}

// An absent theme is a success holding an empty optional, which `set_app_theme` passes on to the
// windows; a value that `read_theme` refuses becomes an error naming the argument and the command.
Result<std::optional<platform::Theme>> theme_arg(const ipc::Invoke& invoke) {
    auto value = TRY(ipc::optional_arg<json>(invoke, "theme"));
    if (!value)
        return std::optional<platform::Theme>();
    auto theme = read_theme(*value);
    if (!theme)
        return std::unexpected(ipc::invalid_args("theme", invoke.command, theme.error().message));
    return std::optional(*theme);
}

Result<platform::DataStoreId> data_store_arg(const ipc::Invoke& invoke) {
    auto id = read_data_store_identifier(TRY(ipc::arg<json>(invoke, "uuid")));
    if (!id)
        return std::unexpected(ipc::invalid_args("uuid", invoke.command, id.error().message));
    return id;
}

} // namespace

// True means the name was recognised, even when the call was rejected for a bad argument. On false
// the resolver has not been used, so the caller can still answer.
bool run_action(ipc::Invoke& invoke) {
    const std::string& command = invoke.command;
    if (command == "app_hide" || command == "app_show") {
        bool hide = command == "app_hide";
        ipc::answer_on_main(invoke, [hide](const AppHandle& app) {
            if (hide)
                hide_application(app);
            else
                show_application(app);
            return Result<json>(nullptr);
        });
    } else if (command == "set_app_theme") {
        auto theme = theme_arg(invoke);
        if (!theme) {
            invoke.resolver.reject(theme.error());
            return true;
        }
        ipc::answer_on_main(invoke,
                            [theme = *theme](const AppHandle& app) { return set_app_theme(app, theme); });
    } else if (command == "set_dock_visibility") {
        auto visible = ipc::arg<bool>(invoke, "visible");
        if (!visible) {
            invoke.resolver.reject(visible.error());
            return true;
        }
        ipc::answer_on_main(
            invoke, [visible = *visible](const AppHandle& app) { return set_dock_visibility(app, visible); });
    } else if (command == "default_window_icon") {
        invoke.resolver.respond_with(default_window_icon(invoke));
    } else if (command == "fetch_data_store_identifiers") {
        ipc::answer_on_main(invoke, data_store_identifiers);
    } else if (command == "remove_data_store") {
        auto uuid = data_store_arg(invoke);
        if (!uuid) {
            invoke.resolver.reject(uuid.error());
            return true;
        }
        // The return type is spelled out because `return nullptr` alone would make the lambda
        // return a null pointer type instead of a Result.
        ipc::answer_on_main(invoke, [id = *uuid](const AppHandle& app) -> Result<json> {
            TRY_VOID(app.platform().remove_data_store(id));
            return nullptr;
        });
    } else {
        return false;
    }
    return true;
}

} // namespace orvane::plugins::app

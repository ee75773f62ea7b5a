#include "resources/resources_plugin.h"

#include "app/app_state.h"
#include "ipc/args.h"
#include "manager/window_manager.h"

namespace orvane::resources {

namespace {

Result<void> setup(const AppHandle& app, const nlohmann::json&) {
    app.manage(std::make_shared<ResourceTables>());
    auto& state = app.internals();
    // Looked up at release time, so a test that replaces the tables releases its own;
    // the hook lives inside the app state and must not own it.
    std::weak_ptr<AppState> weak = state.weak_from_this();
    state.release_resources = [weak] {
        auto s = weak.lock();
        if (!s)
            return;
        if (auto tables = resource_tables(AppHandle(s)))
            tables->release();
    };
    return {};
}

// False hands the command back unanswered. True means the resolver has been answered, which
// includes the rejection of a missing or malformed "rid".
bool handle_command(ipc::Invoke& invoke) {
    if (invoke.command != "close")
        return false;
    auto rid = ipc::arg<uint32_t>(invoke, "rid");
    if (!rid) {
        invoke.resolver.reject(rid.error());
        return true;
    }
    // The window table's entry for the web view wins; the label carried by the invoke serves only
    // when the table has none.
    auto window = orvane::webview_table(invoke.app())
                      .window_of(invoke.webview.label)
                      .value_or(invoke.webview.window_label);
    invoke.resolver.respond_with(close_resource(invoke.app(), invoke.webview.label, window, *rid));
    return true;
}

// Nothing can name a closed web view's or a destroyed window's objects any more.
void on_run_event(const AppHandle& app, const RunEvent& event) {
    const auto gone = webviews_gone(event);
    const auto* window_event = std::get_if<run_event::WindowEvent>(&event);
    const bool window_gone =
        window_event && std::holds_alternative<platform::window_event::Destroyed>(window_event->event);
    if (gone.empty() && !window_gone)
        return;
    auto tables = resource_tables(app);
    if (!tables)
        return;
    for (const auto& webview : gone)
        tables->drop_webview(webview);
    if (window_gone)
        tables->drop_window(window_event->label);
}

} // namespace

std::shared_ptr<Plugin> resources_plugin() {
    return PluginBuilder("resources")
        .setup(setup)
        .invoke_handler(handle_command)
        .on_new_document([](const WebviewRef& webview) {
            // The ids the old document held are invalid from now on; a menu it installed as
            // the application's or a window's menu stays, held by the application.
            if (auto tables = resource_tables(webview.app))
                tables->drop_webview(webview.label);
        })
        .on_event(on_run_event)
        .build();
}

std::shared_ptr<ResourceTables> resource_tables(const AppHandle& app) {
    return app.state<ResourceTables>();
}

Result<std::shared_ptr<ResourceTable>> webview_table(const ipc::Invoke& invoke) {
    auto tables = TRY(ipc::managed_state<ResourceTables>(invoke, "resources"));
    return tables->webview(invoke.webview.label);
}

Result<void> close_resource(const AppHandle& app, const std::string& webview_label,
                            const std::string& window_label, ResourceId id) {
    auto tables = resource_tables(app);
    if (!tables)
        return std::unexpected(invalid_resource(id));
    // Both lookups run before the loop starts, and a null table is skipped. The first successful
    // close returns, so an id present in both tables is removed from the web view's only.
    for (const auto& table : {tables->find_webview(webview_label), tables->find_window(window_label)}) {
        if (table && table->close(id))
            return {};
    }
    return tables->app().close(id);
}

} // namespace orvane::resources

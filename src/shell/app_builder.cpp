#include "shell/app_builder.h"

#include "app/app_state.h"
#include "ipc/dispatch.h"
#include "ipc/ipc_script.h"
#include "manager/window_manager.h"
#include "plugins/menu/menu_plugin.h"
#include "shell/plugin_order.h"
#include "support/fatal.h"
#include "windowing/app_visibility.h"
#include "windowing/window_creation.h"

#include <algorithm>

namespace orvane {

namespace {

// At `Ready`: every configured window whose `create` flag is set, in configuration
// order. A failure ends the process.
void open_configured_windows(const AppHandle& app) {
    for (const auto& entry : app.config().windows) {
        if (!entry.create)
            continue;
        auto created = create_window(app, entry);
        if (!created)
            fatal("Failed to setup app: " + created.error().message);
    }
}

} // namespace

AppBuilder::AppBuilder() {
    auto key = make_invoke_key();
    if (!key)
        fatal_unwrap(key.error().message);
    auto script = ipc::render_ipc_script(*key);
    if (!script)
        fatal_unwrap(script.error().message);
    m_invoke_key = std::move(*key);
    m_ipc_script = std::move(*script);
}

AppBuilder::AppBuilder(std::string invoke_key, std::string ipc_script)
    : m_invoke_key(std::move(invoke_key)), m_ipc_script(std::move(ipc_script)) {}

AppBuilder& AppBuilder::plugin(std::shared_ptr<Plugin> plugin) {
    if (is_reserved_plugin_name(plugin->name()))
        fatal("valid plugin: plugin name `" + std::string(plugin->name()) + "` is reserved");
    m_plugins.erase(std::remove_if(m_plugins.begin(), m_plugins.end(),
                                   [&](const auto& p) { return p->name() == plugin->name(); }),
                    m_plugins.end());
    m_plugins.push_back(std::move(plugin));
    return *this;
}

Result<App> AppBuilder::build(platform::Platform& platform, std::shared_ptr<const Context> context) {
    auto state = make_app_state(platform, std::move(context), m_invoke_key, m_ipc_script);
    // From here on the App owns the state, so an early return still shuts it down.
    App built(state);
    AppHandle app(state);

    install_window_tables(app);
    state->open_configured_windows = open_configured_windows;
    state->bring_forward = bring_application_forward;
    for (auto& plugin : m_plugins)
        state->plugins.register_plugin(plugin);
    TRY_VOID(ipc::install_bridge(app, m_authority));

    for (auto& plugin : framework_plugins()) {
        TRY_VOID(initialize_plugin(*plugin, app));
        state->plugins.register_plugin(std::move(plugin));
    }
    for (const auto& plugin : state->plugins.snapshot())
        TRY_VOID(initialize_plugin(*plugin, app));
    // Before any window exists: each window draws the menu as it is created.
    TRY_VOID(plugins::install_default_menu(app));
    return built;
}

} // namespace orvane

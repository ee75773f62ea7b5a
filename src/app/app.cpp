#include "app/app.h"

#include "app/app_state.h"
#include "app/relaunch.h"
#include "event/event_plugin.h"
#include "ipc/channel_plugin.h"
#include "ipc/dispatch.h"
#include "ipc/ipc_script.h"
#include "manager/window_creation.h"
#include "resources/resources_plugin.h"
#include "support/entropy.h"
#include "support/fatal.h"
#include "support/z85.h"

#include <array>
#include <cstdlib>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane {

namespace {

bool on_process_main_thread() {
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

Result<void> initialize_plugin(Plugin& plugin, const AppHandle& app, const Context& context) {
    auto result = plugin.initialize(app, context.plugin_config(plugin.name()));
    if (!result)
        return make_error("failed to initialize plugin `" + std::string(plugin.name()) +
                          "`: " + result.error().message);
    return {};
}

} // namespace

Result<std::string> make_invoke_key() {
    std::array<uint8_t, 16> bytes{};
    TRY_VOID(fill_random(bytes));
    return z85::encode(bytes);
}

std::vector<std::shared_ptr<Plugin>> framework_plugins() {
    // Plugins whose commands are not built yet keep their place, so the order of hooks
    // and page scripts is already the final one.
    auto placeholder = [](const char* name) { return PluginBuilder(name).build(); };
    return {placeholder("path"),    event::event_plugin(), placeholder("window"),
            placeholder("webview"), placeholder("app"),    resources::resources_plugin(),
            placeholder("image"),   placeholder("menu"),   ipc::channel_plugin()};
}

// ---- builder -----------------------------------------------------------------------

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
    if (!on_process_main_thread())
        fatal("On macOS, `EventLoop` must be created on the main thread!");

    auto state = std::make_shared<AppState>(platform, context, m_invoke_key, m_ipc_script);
    AppHandle app(state);

    // A missing web engine is not fatal here: every window creation reports it later.
    if (!platform.web_engine_version())
        state->webview_runtime_missing = true;

    for (auto& plugin : m_plugins)
        state->plugins.register_plugin(plugin);
    TRY_VOID(ipc::install_bridge(app, m_authority));

    for (auto& plugin : framework_plugins()) {
        TRY_VOID(initialize_plugin(*plugin, app, *context));
        state->plugins.register_plugin(std::move(plugin));
    }
    for (const auto& plugin : state->plugins.snapshot())
        TRY_VOID(initialize_plugin(*plugin, app, *context));
    return App(std::move(state));
}

// ---- app -----------------------------------------------------------------------------

App::App(std::shared_ptr<AppState> state) : m_state(std::move(state)) {}
App::~App() = default;
App::App(App&&) noexcept = default;

AppHandle App::handle() const {
    return AppHandle(m_state);
}

int App::run_return(RunCallback callback) {
    auto& state = *m_state;
    AppHandle app(m_state);
    state.callback = std::move(callback);
    state.loop_running.store(true);

    platform::LoopHandlers handlers;
    handlers.on_ready = [&state, app] {
        state.setup_done.store(true);
        for (const auto& entry : state.context->windows) {
            if (!entry.create)
                continue;
            auto created = create_window(app, entry);
            if (!created)
                fatal("Failed to setup app: " + created.error().message);
        }
        state.deliver(app, run_event::Ready{});
    };
    handlers.on_open_urls = [&state, app](std::vector<std::string> urls) {
        state.deliver(app, run_event::Opened{std::move(urls)});
    };
    int code = state.platform.run(std::move(handlers));
    state.loop_running.store(false);

    state.deliver(app, run_event::Exit{});
    if (state.release_resources)
        state.release_resources();
    // Web views before their windows.
    state.webviews.take_all();
    state.windows.take_all();
    return code;
}

void App::run(RunCallback callback) {
    int code = run_return(std::move(callback));
    if (m_state->restart_on_exit.load())
        relaunch();
    std::exit(code);
}

} // namespace orvane

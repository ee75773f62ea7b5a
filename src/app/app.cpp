/*
 * Carries an application from the creation of its state to the end of the process. The state is
 * shared by `App`, by the handles it gives out and by the loop handlers, which turn platform
 * callbacks into events for `AppState::deliver`. `run_return` blocks in the platform loop and
 * tears down afterwards; `run` wraps it and never comes back.
 */
#include "app/app.h"

#include "app/app_state.h"
#include "app/opened_urls.h"
#include "app/relaunch.h"
#include "support/entropy.h"
#include "support/fatal.h"
#include "support/z85.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane {

namespace {

// Linux gives a process's first thread an id equal to the process id, so no id has to be recorded
// at startup.
bool on_process_main_thread() {
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

// Transfers still running past shutdown's limit may be inside libcurl or OpenSSL, whose
// exit handlers would free what those threads use: then the process ends without running
// exit handlers, its standard streams flushed first.
[[noreturn]] void end_process(int code, bool transfers_left) {
    if (transfers_left) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    std::exit(code);
}

} // namespace

Result<std::string> make_invoke_key() {
    std::array<uint8_t, 16> bytes{};
    TRY_VOID(fill_random(bytes));
    // Z85 writes 4 bytes as 5 characters, so the 16 bytes become a key of 20 characters with no
    // padding.
    return z85::encode(bytes);
}

std::shared_ptr<AppState> make_app_state(platform::Platform& platform, std::shared_ptr<const Context> context,
                                         std::string invoke_key, std::string ipc_script) {
    if (!on_process_main_thread())
        fatal("On macOS, `EventLoop` must be created on the main thread!");
    auto state = std::make_shared<AppState>(platform, std::move(context), std::move(invoke_key),
                                            std::move(ipc_script));
    // A missing web engine is not fatal here: every window creation reports it later.
    if (!platform.web_engine_version())
        state->webview_runtime_missing = true;
    return state;
}

Result<void> initialize_plugin(Plugin& plugin, const AppHandle& app) {
    auto result = plugin.initialize(app, app.config().plugin_config(plugin.name()));
    if (!result)
        return make_error("failed to initialize plugin `" + std::string(plugin.name()) +
                          "`: " + result.error().message);
    return {};
}

App::App(std::shared_ptr<AppState> state) : m_state(std::move(state)) {}

App::~App() {
    // Null after a move, so only the last owner shuts down. After `run_return` this is a second
    // call, which `shutdown` has to tolerate.
    if (m_state)
        m_state->shutdown();
}

App::App(App&&) noexcept = default;

AppHandle App::handle() const {
    return AppHandle(m_state);
}

int App::run_return(RunCallback callback) {
    auto& state = *m_state;
    AppHandle app(m_state);
    state.callback = std::move(callback);
    // `request_exit` refuses while this is false, so it must be set before the loop can run any
    // handler.
    state.loop_running.store(true);

    platform::LoopHandlers handlers;
    // The handlers refer to the state by reference; the `app` copied beside it keeps that state
    // alive.
    handlers.on_ready = [&state, app] {
        state.setup_done.store(true);
        if (state.open_configured_windows)
            state.open_configured_windows(app);
        state.deliver(app, run_event::Ready{});
    };
    handlers.on_open_urls = [&state, app](std::vector<std::string> urls) {
        // A batch with no URL in it asked to open nothing.
        if (auto opened = opened_urls(urls); !opened.empty())
            state.deliver(app, run_event::Opened{std::move(opened)});
    };
    handlers.on_activate = [&state, app] {
        if (state.bring_forward)
            state.bring_forward(app);
    };
    int code = state.platform.run(std::move(handlers));
    // From here `request_exit` answers false. `Exit` comes before the releases, so its handlers
    // still find resources and windows in place.
    state.loop_running.store(false);

    state.deliver(app, run_event::Exit{});
    if (state.release_resources)
        state.release_resources();
    if (state.release_windows)
        state.release_windows();
    state.shutdown();
    return code;
}

void App::run(RunCallback callback) {
    int code = run_return(std::move(callback));
    // Read after teardown, so a restart asked for by an `Exit` handler still counts, although
    // `request_restart` returned false there.
    if (m_state->restart_on_exit.load()) {
        start_new_instance();
        code = 0;
    }
    end_process(code, m_state->transfers_left.load());
}

} // namespace orvane

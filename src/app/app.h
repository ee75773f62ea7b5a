#pragma once

// The built application and its run loop. `App::run_return` hands the main thread to the
// platform loop, dispatches run events (to plugins, then the callback) and, when the loop
// ends, tears down in a fixed order. What fills the application (plugins, bridge,
// window tables) is assembled by the composition root; this layer only calls the slots
// it was given (see AppState).

#include "app/app_handle.h"
#include "app/context.h"
#include "app/plugin.h"
#include "platform/platform.h"
#include "support/error.h"

#include <functional>
#include <memory>
#include <string>

namespace orvane {

using RunCallback = std::function<void(const AppHandle&, const RunEvent&)>;

// The built application. Main thread only.
class App {
  public:
    explicit App(std::shared_ptr<AppState> state);
    // Shuts the application down (see `AppState::shutdown`) when it still owns it.
    ~App();
    App(App&&) noexcept;
    App& operator=(App&&) = delete;

    AppHandle handle() const;

    // Runs the loop, dispatching run events (to plugins, then `callback`), until it ends.
    // Then, in this order: delivers `Exit`, releases the resource tables, the web views
    // and their windows, and shuts down (no wait for the main thread stays open, transfers
    // are stopped, worker tasks finish). Returns the loop's code. Does not relaunch.
    int run_return(RunCallback callback);
    // `run_return`, then relaunches when a restart was requested, else ends the process
    // with the loop's code. When transfers outlived shutdown's wait, the process ends
    // without running exit handlers (they would free what those threads still use).
    [[noreturn]] void run(RunCallback callback);

  private:
    std::shared_ptr<AppState> m_state;
};

// A fresh invoke key: the Z85 text of 16 bytes from the entropy source.
Result<std::string> make_invoke_key();

// The application's state on `platform`, before any plugin: checks that it is made on
// the process's main thread (fatal otherwise) and remembers a missing web engine.
std::shared_ptr<AppState> make_app_state(platform::Platform& platform, std::shared_ptr<const Context> context,
                                         std::string invoke_key, std::string ipc_script);

// Initializes `plugin` with its configuration section; the failure text names it.
Result<void> initialize_plugin(Plugin& plugin, const AppHandle& app);

} // namespace orvane

#pragma once

// Start-up and the run loop: AppBuilder assembles the application (invoke key, IPC
// script, plugins), `build` makes the managers and initializes every plugin, and
// `App::run` hands the main thread to the platform loop.

#include "app/app_handle.h"
#include "app/context.h"
#include "app/plugin.h"
#include "platform/platform.h"
#include "support/error.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

class AppState;
namespace ipc {
class CommandAuthority;
}

using RunCallback = std::function<void(const AppHandle&, const RunEvent&)>;

// The built application. Main thread only.
class App {
  public:
    explicit App(std::shared_ptr<AppState> state);
    ~App();
    App(App&&) noexcept;

    AppHandle handle() const;

    // Runs the loop, dispatching run events (to plugins, then `callback`), until it ends;
    // then delivers `Exit`, releases what the application holds and returns the loop's
    // code. Does not relaunch.
    int run_return(RunCallback callback);
    // `run_return`, then relaunches when a restart was requested, else ends the process
    // with the loop's code.
    [[noreturn]] void run(RunCallback callback);

  private:
    std::shared_ptr<AppState> m_state;
};

class AppBuilder {
  public:
    // Makes the invoke key and renders the IPC initialization script; fatal on failure.
    AppBuilder();
    // For tests: a given key and script.
    AppBuilder(std::string invoke_key, std::string ipc_script);

    // Appends `plugin` (replacing one of the same name). A reserved name is fatal.
    AppBuilder& plugin(std::shared_ptr<Plugin> plugin);

    const std::string& invoke_key() const { return m_invoke_key; }
    const std::string& ipc_script() const { return m_ipc_script; }
    bool default_menu() const { return m_default_menu; }
    // For tests: grant data other than the shipped one.
    AppBuilder& authority(std::shared_ptr<const ipc::CommandAuthority> authority) {
        m_authority = std::move(authority);
        return *this;
    }

    // Builds on `platform` (which must outlive the app): checks the web engine, makes the
    // managers, registers and initializes the framework plugins, then initializes every
    // plugin in store order. Must run on the main thread (fatal otherwise).
    Result<App> build(platform::Platform& platform, std::shared_ptr<const Context> context);

  private:
    std::string m_invoke_key;
    std::string m_ipc_script;
    std::vector<std::shared_ptr<Plugin>> m_plugins;
    bool m_default_menu = true;
    std::shared_ptr<const ipc::CommandAuthority> m_authority;
};

// A fresh invoke key: the Z85 text of 16 bytes from the entropy source.
Result<std::string> make_invoke_key();

// The framework's own command plugins, in registration order.
std::vector<std::shared_ptr<Plugin>> framework_plugins();

} // namespace orvane

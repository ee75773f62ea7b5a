#pragma once

// The composition root's builder: it makes the invoke key and the IPC script, takes the
// service plugins, and at `build` assembles everything the runtime knows only through
// its slots: the window tables, the bridge, the configured windows at `Ready`, and the
// framework plugins in their order.

#include "app/app.h"
#include "app/context.h"
#include "app/plugin.h"
#include "platform/platform.h"
#include "support/error.h"

#include <memory>
#include <string>
#include <vector>

namespace orvane {

namespace ipc {
class CommandAuthority;
}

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
    // window tables, installs the bridge, registers and initializes the framework
    // plugins, then initializes every plugin in store order. Must run on the main thread
    // (fatal otherwise).
    Result<App> build(platform::Platform& platform, std::shared_ptr<const Context> context);

  private:
    std::string m_invoke_key;
    std::string m_ipc_script;
    std::vector<std::shared_ptr<Plugin>> m_plugins;
    bool m_default_menu = true;
    std::shared_ptr<const ipc::CommandAuthority> m_authority;
};

} // namespace orvane

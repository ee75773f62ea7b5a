#pragma once

// The menus the shell shows: the application menu (drawn as every window's menu bar
// unless the window has its own), the windows' own menus, and the page channels that
// receive the items' activations.

#include "app/app_handle.h"
#include "ipc/channel.h"
#include "plugins/menu/menu_item.h"

#include <map>
#include <mutex>
#include <string>

namespace orvane::plugins::menu {

// The channels of items the page made, by menu id. Thread-safe.
class MenuChannels {
  public:
    void store(const std::string& id, ipc::PageChannel channel);
    std::optional<ipc::PageChannel> find(const std::string& id) const;
    // Drops the channels bound to a web view that is gone.
    void drop_webview(std::string_view label);

  private:
    mutable std::mutex m_mutex;
    std::map<std::string, ipc::PageChannel, std::less<>> m_channels;
};

// Managed state of the "menu" plugin. The menus themselves are main thread only.
class MenuState {
  public:
    MenuChannels channels;

    // Main thread. Each answers the menu it replaced (null when none).
    ItemPtr set_app_menu(const AppHandle& app, ItemPtr menu);
    ItemPtr set_window_menu(const AppHandle& app, const std::string& label, ItemPtr menu);
    ItemPtr app_menu() const { return m_app_menu; }

    // Main thread: draws the menu bar of `label` (or of every window) again.
    void refresh(const AppHandle& app);
    void refresh_window(const AppHandle& app, const std::string& label);
    // Main thread: shows `menu` as a popup in window `label`.
    Result<void> popup(const AppHandle& app, const std::string& label, ItemPtr menu,
                       std::optional<platform::LogicalPosition> at);
    void forget_window(const std::string& label) { m_window_menus.erase(label); }

  private:
    void activated(const AppHandle& app, const std::string& label, const ItemPtr& root,
                   const std::string& id);

    ItemPtr m_app_menu;
    std::map<std::string, ItemPtr, std::less<>> m_window_menus;
};

// The standard action of a predefined item, run for window `label`.
void run_predefined(const AppHandle& app, const std::string& label, const MenuItem& item);

} // namespace orvane::plugins::menu

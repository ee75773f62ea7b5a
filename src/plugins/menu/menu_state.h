#pragma once

// The menus the shell shows: the application menu (drawn as every window's menu bar
// unless the window has its own), the windows' own menus, and the page channels that
// receive the items' activations.

#include "app/app_handle.h"
#include "ipc/channel.h"
#include "plugins/menu/menu_item.h"
#include "windowing/page_values.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::plugins::menu {

// The channels of items the page made, by menu id (a page's name and a generated id of
// the same text are different keys). A channel lives no longer than its item: one whose
// item is gone can never be activated, so a store drops such channels once the map has
// doubled since the last sweep, keeping it in proportion to the live items. Thread-safe.
class MenuChannels {
  public:
    void store(const ItemPtr& item, ipc::PageChannel channel);
    std::optional<ipc::PageChannel> find(const MenuKey& key) const;
    // Drops the channels bound to a web view that is gone.
    void drop_webview(std::string_view label);
    // How many channels are bound to `label` (for inspection).
    size_t count_for(std::string_view label) const;

  private:
    struct Entry {
        ipc::PageChannel channel;
        std::weak_ptr<const MenuItem> item;
    };
    mutable std::mutex m_mutex;
    std::map<MenuKey, Entry> m_channels;
    size_t m_sweep_at = 64; // the size at which the next store sweeps
};

// Channels for items that a command is making, stored only once the command has made
// all of them: a call that fails leaves every channel as it was.
class PendingChannels {
  public:
    void add(const ItemPtr& item, ipc::PageChannel channel) {
        m_pending.emplace_back(item, std::move(channel));
    }
    // In the order added, so that the last of several for one id wins.
    void commit(MenuChannels& channels);

  private:
    std::vector<std::pair<ItemPtr, ipc::PageChannel>> m_pending;
};

// Managed state of the "menu" plugin. The menus themselves are main thread only.
class MenuState {
  public:
    MenuChannels channels;

    // Main thread. Each answers the menu it replaced (null when none), or refuses a menu
    // that would draw past the draw limits ("menu error: …") and keeps the one it has. A
    // window's own menu is refused while the window is not there.
    Result<ItemPtr> set_app_menu(const AppHandle& app, ItemPtr menu);
    Result<ItemPtr> set_window_menu(const AppHandle& app, const std::string& label, ItemPtr menu);
    ItemPtr app_menu() const { return m_app_menu; }

    // Main thread: draws every window's menu bar again, after a change to some menu. When
    // one of them would pass the draw limits, nothing is drawn and the error is answered:
    // the caller undoes its change.
    Result<void> refresh(const AppHandle& app);
    void refresh_window(const AppHandle& app, const std::string& label);
    // Main thread: shows `menu` as a popup in window `label`, at `at` (relative to the
    // window's content) or at the pointer; a menu past the draw limits is refused.
    Result<void> popup(const AppHandle& app, const std::string& label, ItemPtr menu,
                       std::optional<PositionArg> at);
    void forget_window(const std::string& label) { m_window_menus.erase(label); }
    // Main thread: the page let go of `menu` (one of its resource ids was closed or
    // released); a popup of it still on screen is closed.
    void menu_released(const AppHandle& app, const ItemPtr& menu);

  private:
    // The menu window `label` shows as its menu bar: its own, else the application's.
    ItemPtr menu_of(const std::string& label) const;
    void draw_bar(const AppHandle& app, const std::string& label, const ItemPtr& menu,
                  std::optional<std::vector<platform::MenuEntry>> entries);
    void activated(const AppHandle& app, const std::string& label, const ItemPtr& root,
                   const std::string& native);

    ItemPtr m_app_menu;
    std::map<std::string, ItemPtr, std::less<>> m_window_menus;
    // The last popup shown: its window and menu.
    std::string m_popup_window;
    std::weak_ptr<MenuItem> m_popup_menu;
};

// The standard action of a predefined item, run for window `label`.
void run_predefined(const AppHandle& app, const std::string& label, const MenuItem& item);

} // namespace orvane::plugins::menu

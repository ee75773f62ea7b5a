/*
 * Holds the menus on show, draws them into windows and takes activations back to the page. A menu
 * is rendered first, which also checks it against the limits, then recorded, then handed to a
 * window with a callback that remembers the window's label and the root menu. An activation comes
 * back through that callback with a native id, which is looked up under the same root before its
 * effects run. The channel map has its own mutex; the menus have no lock and rely on the main
 * thread.
 */
#include "plugins/menu/menu_state.h"

#include "app/app_state.h"
#include "manager/window_manager.h"
#include "plugins/menu/menu_render.h"

#include <algorithm>

namespace orvane::plugins::menu {

namespace {

// The native menus live in the app's windows: their callbacks hold the app weakly.
template <typename F>
platform::MenuActivated weakly(const AppHandle& app, F on_app) {
    // The locked state is held until `on_app` returns, so the app can't go away during an
    // activation. Once the app is gone, activations are ignored.
    return [weak = app.internals().weak_from_this(), on_app](const std::string& id) {
        if (auto state = weak.lock())
            on_app(AppHandle(state), id);
    };
}

} // namespace

void MenuChannels::store(const ItemPtr& item, ipc::PageChannel channel) {
    // Dropped channels send their end marker into the page: that happens after the lock
    // is let go.
    std::vector<Entry> dropped;
    // Must stay declared after `dropped`: locals are destroyed in reverse order, so the mutex is
    // released before the old channels are destroyed.
    std::lock_guard lock(m_mutex);
    if (auto it = m_channels.find(item->key()); it != m_channels.end()) {
        dropped.push_back(std::move(it->second));
        it->second = Entry{std::move(channel), item};
    } else {
        m_channels.emplace(item->key(), Entry{std::move(channel), item});
    }
    if (m_channels.size() < m_sweep_at)
        return;
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        if (it->second.item.expired()) {
            dropped.push_back(std::move(it->second));
            it = m_channels.erase(it);
        } else {
            ++it;
        }
    }
    // With 100 channels left the next sweep comes at 200; with 10 left it comes at 64. Sweeps thus
    // stay rare compared with the stores that lead to them.
    m_sweep_at = std::max<size_t>(64, 2 * m_channels.size());
}

std::optional<ipc::PageChannel> MenuChannels::find(const MenuKey& key) const {
    std::lock_guard lock(m_mutex);
    auto it = m_channels.find(key);
    if (it == m_channels.end())
        return std::nullopt;
    // Returns a copy, so the caller sends on it without holding the mutex.
    return it->second.channel;
}

void MenuChannels::drop_webview(std::string_view label) {
    std::vector<Entry> dropped; // destroyed once the lock is let go, as in `store`
    std::lock_guard lock(m_mutex);
    for (auto it = m_channels.begin(); it != m_channels.end();) {
        if (it->second.channel.webview_label() == label) {
            dropped.push_back(std::move(it->second));
            it = m_channels.erase(it);
        } else {
            ++it;
        }
    }
}

size_t MenuChannels::count_for(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_channels.begin(), m_channels.end(), [&](const auto& entry) {
        return entry.second.channel.webview_label() == label;
    }));
}

void PendingChannels::commit(MenuChannels& channels) {
    for (auto& [item, channel] : m_pending)
        channels.store(item, std::move(channel));
    // The channels were moved from, so the list is emptied; a second commit stores nothing.
    m_pending.clear();
}

Result<ItemPtr> MenuState::set_app_menu(const AppHandle& app, ItemPtr menu) {
    // Rendered only for the check, and before the exchange, so a refused menu changes nothing.
    // `menu` must not be null.
    TRY(render_menu(*menu));
    auto previous = std::exchange(m_app_menu, std::move(menu));
    (void)refresh(app); // every other menu shown was drawn before
    return previous;
}

Result<ItemPtr> MenuState::set_window_menu(const AppHandle& app, const std::string& label, ItemPtr menu) {
    // Only the bars of windows that are there are kept within the draw limits.
    if (!window_table(app).native(label))
        return make_error("menu error: window not found");
    TRY(render_menu(*menu));
    ItemPtr previous;
    // Only the window's own menu counts as replaced: a window that was showing the application
    // menu answers null.
    if (auto it = m_window_menus.find(label); it != m_window_menus.end())
        previous = it->second;
    // Recorded before the redraw, because `refresh_window` finds the menu through `menu_of`.
    m_window_menus.insert_or_assign(label, std::move(menu));
    refresh_window(app, label);
    return previous;
}

ItemPtr MenuState::menu_of(const std::string& label) const {
    if (auto it = m_window_menus.find(label); it != m_window_menus.end())
        return it->second;
    return m_app_menu;
}

Result<void> MenuState::refresh(const AppHandle& app) {
    // Every bar is made before any is drawn, each menu once however many windows show it.
    std::vector<std::pair<std::string, ItemPtr>> bars;
    // Keyed by address; `bars` holds the owning pointers, so the keys stay valid through both
    // loops.
    std::map<const MenuItem*, std::vector<platform::MenuEntry>> drawn;
    for (const auto& label : window_table(app).labels()) {
        ItemPtr menu = menu_of(label);
        if (menu && !drawn.contains(menu.get()))
            drawn.emplace(menu.get(), TRY(render_menu(*menu)));
        bars.emplace_back(label, std::move(menu));
    }
    for (const auto& [label, menu] : bars) {
        std::optional<std::vector<platform::MenuEntry>> entries;
        // Copied, not moved, since several windows may show the same menu.
        if (menu)
            entries = drawn.at(menu.get());
        draw_bar(app, label, menu, std::move(entries));
    }
    return {};
}

void MenuState::refresh_window(const AppHandle& app, const std::string& label) {
    ItemPtr menu = menu_of(label);
    std::optional<std::vector<platform::MenuEntry>> entries;
    if (menu) {
        // The menus the bars show are kept within the draw limits as they change.
        auto rendered = render_menu(*menu);
        if (rendered)
            entries = std::move(*rendered);
    }
    // Entries are left empty both for no menu and for a failed rendering; either way `draw_bar`
    // takes the bar away.
    draw_bar(app, label, menu, std::move(entries));
}

void MenuState::draw_bar(const AppHandle& app, const std::string& label, const ItemPtr& menu,
                         std::optional<std::vector<platform::MenuEntry>> entries) {
    auto* window = window_table(app).native(label);
    if (!window)
        return;
    if (!menu || !entries) {
        window->set_menu_bar(std::nullopt, {});
        return;
    }
    // The callback shares ownership of `menu`, so an activation is looked up in the tree this bar
    // was drawn from, even if another menu has since been set.
    window->set_menu_bar(std::move(entries),
                         weakly(app, [this, label, menu](const AppHandle& live, const std::string& id) {
                             activated(live, label, menu, id);
                         }));
}

Result<void> MenuState::popup(const AppHandle& app, const std::string& label, ItemPtr menu,
                              std::optional<PositionArg> at) {
    auto* window = window_table(app).native(label);
    if (!window)
        return make_error("menu error: window not found");
    auto entries = TRY(render_menu(*menu));
    std::optional<platform::LogicalPosition> logical;
    if (at)
        logical = at->to_logical(window->scale_factor());
    // Reached only once rendering has succeeded, so a refused popup leaves the record of the last
    // one alone. The record is weak and does not keep the menu alive; the callback below does.
    m_popup_window = label;
    m_popup_menu = menu;
    window->popup_menu(std::move(entries), logical,
                       weakly(app, [this, label, menu](const AppHandle& live, const std::string& id) {
                           activated(live, label, menu, id);
                       }));
    return {};
}

void MenuState::menu_released(const AppHandle& app, const ItemPtr& menu) {
    // Compares identity: releasing another menu, even a submenu of the one shown, closes nothing.
    if (m_popup_menu.lock() != menu)
        return;
    // Forgotten first, so a second release of the same menu does not close whatever is open by
    // then.
    m_popup_menu.reset();
    if (auto* window = window_table(app).native(m_popup_window))
        window->close_menus();
}

void MenuState::activated(const AppHandle& app, const std::string& label, const ItemPtr& root,
                          const std::string& native) {
    // The tree may have changed since it was drawn; an id no longer found in it is ignored.
    ItemPtr item = find_drawn(*root, native);
    if (!item)
        return;
    if (item->kind == ItemKind::Check) {
        // Flipped before the channel is told, so the new state is in place when the page hears of
        // it. Every bar is redrawn because the item may be shown in more than one window.
        item->checked = !item->checked;
        (void)refresh(app); // a check mark draws nothing more
    }
    if (item->kind == ItemKind::Predefined)
        run_predefined(app, label, *item);
    // The page receives the item's own id, not the native one used for the lookup. An item with no
    // channel has still had its check or predefined action carried out.
    if (auto channel = channels.find(item->key()))
        (void)channel->send(nlohmann::json(item->id));
}

} // namespace orvane::plugins::menu

/*
 * Stores the application menu and the windows' own menus, draws them as menu bars or popups, and
 * routes an activated item back to the page. Changing a stored menu redraws the bars concerned,
 * each built afresh from its item tree. The native callback delivers just an item id; activated
 * finds that id in the tree the callback captured, updates or runs the item, then sends the id
 * over its channel. The channels have their own mutex, while the menus have no lock and rely on
 * the main thread.
 */
#include "plugins/menu/menu_state.h"

#include "app/app_state.h"
#include "manager/window_manager.h"

namespace orvane::plugins::menu {

namespace {

// The native menus live in the app's windows: their callbacks hold the app weakly.
template <typename F>
platform::MenuActivated weakly(const AppHandle& app, F on_app) {
    // The callback does nothing once the app state is gone; otherwise the lock keeps that state
    // alive until on_app returns.
    return [weak = app.internals().weak_from_this(), on_app](const std::string& id) {
        if (auto state = weak.lock())
            on_app(AppHandle(state), id);
    };
}

} // namespace

void MenuChannels::store(const std::string& id, ipc::PageChannel channel) {
    std::lock_guard lock(m_mutex);
    m_channels.insert_or_assign(id, std::move(channel));
}

std::optional<ipc::PageChannel> MenuChannels::find(const std::string& id) const {
    std::lock_guard lock(m_mutex);
    auto it = m_channels.find(id);
    if (it == m_channels.end())
        return std::nullopt;
    // Answers a copy, so the caller can send on the channel after the mutex is released.
    return it->second;
}

void MenuChannels::drop_webview(std::string_view label) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_channels, [&](const auto& entry) { return entry.second.webview_label() == label; });
}

ItemPtr MenuState::set_app_menu(const AppHandle& app, ItemPtr menu) {
    auto previous = std::exchange(m_app_menu, std::move(menu));
    refresh(app);
    return previous;
}

ItemPtr MenuState::set_window_menu(const AppHandle& app, const std::string& label, ItemPtr menu) {
    ItemPtr previous;
    if (auto it = m_window_menus.find(label); it != m_window_menus.end())
        previous = it->second;
    m_window_menus.insert_or_assign(label, std::move(menu));
    refresh_window(app, label);
    return previous;
}

void MenuState::refresh(const AppHandle& app) {
    for (const auto& label : window_table(app).labels())
        refresh_window(app, label);
}

void MenuState::refresh_window(const AppHandle& app, const std::string& label) {
    auto* window = window_table(app).native(label);
    if (!window)
        return;
    ItemPtr menu = m_app_menu;
    // An entry for the window wins even when it holds null: a null window menu removes the bar
    // although an application menu exists, and forget_window must erase the entry before the
    // application menu applies again.
    if (auto it = m_window_menus.find(label); it != m_window_menus.end())
        menu = it->second;
    if (!menu) {
        window->set_menu_bar(std::nullopt, {});
        return;
    }
    window->set_menu_bar(render_children(*menu),
                         weakly(app, [this, label, menu](const AppHandle& live, const std::string& id) {
                             activated(live, label, menu, id);
                         }));
}

Result<void> MenuState::popup(const AppHandle& app, const std::string& label, ItemPtr menu,
                              std::optional<PositionArg> at) {
    auto* window = window_table(app).native(label);
    if (!window)
        return make_error("menu error: window not found");
    std::optional<platform::LogicalPosition> logical;
    if (at)
        logical = at->to_logical(window->scale_factor());
    m_popup_window = label;
    // Held weakly, so this record does not keep a released menu alive; the callback below has its
    // own strong reference.
    m_popup_menu = menu;
    window->popup_menu(render_children(*menu), logical,
                       weakly(app, [this, label, menu](const AppHandle& live, const std::string& id) {
                           activated(live, label, menu, id);
                       }));
    return {};
}

void MenuState::menu_released(const AppHandle& app, const ItemPtr& menu) {
    if (m_popup_menu.lock() != menu)
        return;
    m_popup_menu.reset();
    if (auto* window = window_table(app).native(m_popup_window))
        window->close_menus();
}

void MenuState::activated(const AppHandle& app, const std::string& label, const ItemPtr& root,
                          const std::string& id) {
    ItemPtr item = find_item(*root, id);
    if (!item)
        return;
    if (item->kind == ItemKind::Check) {
        // The checked state lives in the shared item, so every window is redrawn to show it,
        // before the page hears of the activation.
        item->checked = !item->checked;
        refresh(app);
    }
    if (item->kind == ItemKind::Predefined)
        run_predefined(app, label, *item);
    if (auto channel = channels.find(id))
        (void)channel->send(nlohmann::json(id));
}

} // namespace orvane::plugins::menu

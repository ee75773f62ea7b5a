// The headless window's menus: what was shown, and activation as a click would do it.

#include "platform/headless/headless_platform.h"

namespace orvane::platform::headless {

namespace {

// Searches depth first. A disabled submenu hides all its children, and the id of a submenu or a
// separator never matches: only an enabled leaf counts.
bool shows(const std::vector<MenuEntry>& entries, const std::string& id) {
    for (const auto& entry : entries) {
        if (!entry.enabled)
            continue;
        if (entry.kind == MenuEntryKind::Submenu ? shows(entry.children, id)
                                                 : entry.kind != MenuEntryKind::Separator && entry.id == id)
            return true;
    }
    return false;
}

} // namespace

void HeadlessWindow::set_menu_bar(std::optional<std::vector<MenuEntry>> submenus, MenuActivated on_activate) {
    m_menu_bar = std::move(submenus);
    // Without a bar the callback is dropped too, so the two are set and cleared together.
    m_menu_bar_activated = m_menu_bar ? std::move(on_activate) : MenuActivated{};
}

void HeadlessWindow::popup_menu(std::vector<MenuEntry> entries, std::optional<LogicalPosition> position,
                                MenuActivated on_activate) {
    m_popup = Popup{std::move(entries), position};
    m_popup_activated = std::move(on_activate);
    ++m_popups_shown;
}

bool HeadlessWindow::activate_menu_item(const std::string& id) {
    // The popup is asked first, so an id in both menus goes to it. When it lacks the id it stays
    // open and the bar is tried.
    if (m_popup && shows(m_popup->entries, id)) {
        // Taken out before the call, so the callee can open a new popup and store its callback.
        auto activated = std::move(m_popup_activated);
        m_popup.reset();
        if (activated)
            activated(id);
        return true;
    }
    if (m_menu_bar && shows(*m_menu_bar, id)) {
        auto activated = m_menu_bar_activated; // the callee may replace the bar
        if (activated)
            activated(id);
        return true;
    }
    return false;
}

} // namespace orvane::platform::headless

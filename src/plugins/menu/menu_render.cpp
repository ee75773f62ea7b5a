/*
 * Turns a tree of menu items into the nested entries that a native bar or popup takes, or into an
 * error once a limit is passed. One budget is started for each drawing and passed by reference
 * down a depth-first walk, so its counts cover the whole tree and not one level. An item reached
 * by two paths is charged and copied twice, because it is drawn twice. An error at any level ends
 * the walk, and no partial list is returned.
 */
#include "plugins/menu/menu_render.h"

#include <algorithm>

namespace orvane::plugins::menu {

namespace {

struct Budget {
    size_t entries = 0;
    size_t text_bytes = 0;
    size_t icon_bytes = 0;

    // Counted before `item` is copied into an entry.
    Result<void> take(const MenuItem& item) {
        // Counts first and compares after: the 1000th entry passes and the 1001st is refused.
        if (++entries > kMaxDrawnEntries)
            return make_error("menu error: a menu bar or popup may show at most " +
                              std::to_string(kMaxDrawnEntries) + " entries");
        text_bytes += item.text.size() + item.id.size();
        // A named icon costs only the length of its name, as text; an icon with an image is
        // charged for its pixels below.
        if (item.icon && item.icon->named)
            text_bytes += item.icon->named->size();
        if (text_bytes > kMaxDrawnTextBytes)
            return make_error("menu error: a menu bar or popup may show at most " +
                              std::to_string(kMaxDrawnTextBytes) + " bytes of text");
        if (item.icon && item.icon->image)
            icon_bytes += item.icon->image->rgba.size();
        // At four bytes a pixel, a 512 by 512 icon takes 1 MiB: four of them just fit and a fifth
        // is refused.
        if (icon_bytes > kMaxDrawnIconBytes)
            return make_error("menu error: a menu bar or popup may show at most " +
                              std::to_string(kMaxDrawnIconBytes) + " bytes of icons");
        return {};
    }
};

// `depth` is the level of `menu`'s children: 1 for a bar's titles or a popup's items.
Result<std::vector<platform::MenuEntry>> render_level(const MenuItem& menu, int depth, Budget& budget) {
    // An empty submenu at level 16 passes, since nothing would be drawn at level 17. This check
    // also ends the recursion for a menu that contains itself.
    if (depth > kMaxDrawnDepth && !menu.children.empty())
        return make_error("menu error: menus may nest at most " + std::to_string(kMaxDrawnDepth) +
                          " levels deep");
    std::vector<platform::MenuEntry> out;
    // Capped because the number of children has not been checked against the budget yet.
    out.reserve(std::min(menu.children.size(), kMaxDrawnEntries));
    for (const auto& child : menu.children) {
        TRY_VOID(budget.take(*child));
        platform::MenuEntry entry;
        entry.id = native_id(*child);
        entry.text = shown_text(child->text);
        entry.enabled = child->enabled;
        entry.checked = child->checked;
        entry.accelerator = child->accelerator;
        if (child->icon) {
            entry.icon = child->icon->image;
            entry.icon_name = child->icon->named;
        }
        switch (child->kind) {
        case ItemKind::Check:
            entry.kind = platform::MenuEntryKind::Check;
            break;
        case ItemKind::Menu:
        case ItemKind::Submenu:
            entry.kind = platform::MenuEntryKind::Submenu;
            entry.children = TRY(render_level(*child, depth + 1, budget));
            break;
        case ItemKind::Predefined:
            // Other predefined items keep the entry's default kind.
            if (child->predefined == Predefined::Separator)
                entry.kind = platform::MenuEntryKind::Separator;
            break;
        default:
            break;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace

Result<std::vector<platform::MenuEntry>> render_menu(const MenuItem& menu) {
    Budget budget;
    return render_level(menu, 1, budget);
}

} // namespace orvane::plugins::menu

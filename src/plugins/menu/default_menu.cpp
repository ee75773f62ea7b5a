/*
 * Builds the menu tree bottom up: items first, then the submenu holding them, and the root last.
 * Each object passes through `keep`, which records it in `made` when the caller wants the list.
 * For a full build that is 28 objects.
 */
#include "plugins/menu/default_menu.h"

namespace orvane::plugins::menu {

ItemPtr build_default_menu(std::string_view product, std::string_view version, std::vector<ItemPtr>* made) {
    // Returns the item it records, so it can wrap a value on its way into a list.
    auto keep = [made](ItemPtr item) {
        if (made)
            made->push_back(item);
        return item;
    };
    auto item = [&](Predefined which) { return keep(make_predefined(which, product)); };
    // Without an id `make_item` generates one; only Window and Help get fixed ids, by which they
    // can be found later. The children are made before this runs, so they precede their submenu in
    // `made`.
    auto submenu = [&](std::string title, std::optional<std::string> id, std::vector<ItemPtr> items) {
        auto sub = make_item(ItemKind::Submenu, std::move(title), std::move(id));
        sub->children = std::move(items);
        return keep(sub);
    };
    using P = Predefined;

    // Made in this order so that the window and help submenus exist before the rest.
    std::vector<ItemPtr> window_items;
    window_items.push_back(item(P::Minimize));
    window_items.push_back(item(P::Maximize));
    window_items.push_back(item(P::Separator));
    window_items.push_back(item(P::CloseWindow));
    auto window_menu = submenu("Window", std::string(kWindowMenuId), std::move(window_items));
    auto help_menu = submenu("Help", std::string(kHelpMenuId), {});

    std::vector<ItemPtr> app_items;
    // Made without `item` because the metadata must be added to the object.
    auto about = make_predefined(P::About, product);
    about->about = AboutMetadata{std::string(product), std::string(version)};
    app_items.push_back(keep(about));
    app_items.push_back(item(P::Separator));
    app_items.push_back(item(P::Services));
    app_items.push_back(item(P::Separator));
    app_items.push_back(item(P::Hide));
    app_items.push_back(item(P::HideOthers));
    app_items.push_back(item(P::Separator));
    app_items.push_back(item(P::Quit));
    auto app_menu = submenu(std::string(product), std::nullopt, std::move(app_items));

    auto file_menu = submenu("File", std::nullopt, {item(P::CloseWindow)});

    std::vector<ItemPtr> edit_items;
    for (P which : {P::Undo, P::Redo, P::Separator, P::Cut, P::Copy, P::Paste, P::SelectAll})
        edit_items.push_back(item(which));
    auto edit_menu = submenu("Edit", std::nullopt, std::move(edit_items));

    auto view_menu = submenu("View", std::nullopt, {item(P::Fullscreen)});

    auto menu = make_item(ItemKind::Menu);
    // The order shown on the menu bar is set here and differs from the order of making, where
    // Window and Help came first.
    menu->children = {app_menu, file_menu, edit_menu, view_menu, window_menu, help_menu};
    return keep(menu);
}

} // namespace orvane::plugins::menu

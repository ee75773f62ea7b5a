#pragma once

// The shell's own menu objects: menus, submenus and their items, shared between the
// resource tables and the menus that hold them (one item may sit in several menus).
// Main thread only, like the native menus drawn from them.

#include "platform/platform.h"
#include "support/error.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::plugins::menu {

enum class ItemKind { Menu, MenuItem, Predefined, Submenu, Check, Icon };

std::string_view kind_name(ItemKind kind);
// "unexpected menu item kind"-free parsing: the page's kind string, else none.
std::optional<ItemKind> parse_kind(std::string_view name);

// Which kinds hold items, and which take an accelerator.
constexpr bool holds_items(ItemKind kind) {
    return kind == ItemKind::Menu || kind == ItemKind::Submenu;
}
constexpr bool takes_accelerator(ItemKind kind) {
    return kind == ItemKind::MenuItem || kind == ItemKind::Check || kind == ItemKind::Icon;
}

enum class Predefined {
    Separator,
    Copy,
    Cut,
    Paste,
    SelectAll,
    Undo,
    Redo,
    Minimize,
    Maximize,
    Fullscreen,
    Hide,
    HideOthers,
    ShowAll,
    CloseWindow,
    Quit,
    Services,
    BringAllToFront,
    About,
};

// The About panel's metadata, as the page gave it (all optional).
struct AboutMetadata {
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> short_version;
    std::vector<std::string> authors;
    std::optional<std::string> comments;
    std::optional<std::string> copyright;
    std::optional<std::string> license;
    std::optional<std::string> website;
    std::optional<std::string> website_label;
    std::optional<std::string> credits;
    std::optional<platform::RgbaImage> icon;
};

// A named icon of the system, or pixels.
struct MenuIcon {
    std::optional<platform::RgbaImage> image;
    std::optional<std::string> named;
};

// Where an item's menu id came from. A page may name its items with any text, so the ids
// the shell makes up for the rest ("1", "2", ...) are kept apart from the page's names
// rather than told apart by their form: a page item named "20" and the default menu's
// generated "20" are two ids, and neither receives the other's events.
enum class IdOrigin { Named, Generated };

// A menu id together with its origin: what channels are stored under.
struct MenuKey {
    IdOrigin origin = IdOrigin::Generated;
    std::string id;
    auto operator<=>(const MenuKey&) const = default;
};

struct MenuItem {
    MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;
    // Lets go of the children one level at a time, so that a long chain of submenus is
    // not released by one call per level.
    ~MenuItem();

    ItemKind kind = ItemKind::MenuItem;
    std::string id;
    IdOrigin id_origin = IdOrigin::Generated;
    // Unique to this object in the process: what the native menus report when an entry
    // is activated, so that a click finds the very item drawn, whatever ids others share.
    const uint64_t serial;
    std::string text; // stored form, with "&" access marks
    bool enabled = true;
    bool checked = false;
    std::optional<platform::Accelerator> accelerator;
    std::optional<MenuIcon> icon;
    Predefined predefined = Predefined::Separator;
    std::optional<AboutMetadata> about;
    std::vector<std::shared_ptr<MenuItem>> children; // menus and submenus

    MenuKey key() const { return {id_origin, id}; }
    // Names the item: the page's name, or a generated one when `name` is none.
    void set_id(std::optional<std::string> name);

    bool has_children() const { return holds_items(kind); }
    bool has_text() const { return kind != ItemKind::Menu; }
    bool has_accelerator() const { return takes_accelerator(kind); }
};

using ItemPtr = std::shared_ptr<MenuItem>;

// A fresh menu id for an object the page named none for.
std::string generate_menu_id();

// The title as shown: a single "&" is dropped, "&&" shows one "&".
std::string shown_text(std::string_view stored);

// `id` none: a generated id.
ItemPtr make_item(ItemKind kind, std::string text = {}, std::optional<std::string> id = std::nullopt);
// A predefined item with its default title and key equivalent; `product` names the
// application in About, Hide and Quit.
ItemPtr make_predefined(Predefined which, std::string_view product, std::optional<std::string> text = {},
                        std::optional<std::string> id = std::nullopt);

// What a drawn entry of `item` reports when activated.
std::string native_id(const MenuItem& item);

// The item below `menu` whose entry reported `native`, else null. Each menu below `menu`
// is searched once, however many menus share it.
ItemPtr find_drawn(const MenuItem& menu, std::string_view native);

// Children of menus and submenus. A child that holds `parent`, directly or through its
// submenus, is refused with "menu error: a menu cannot hold itself"; the check visits
// each menu below `child` once.
Result<void> insert_child(MenuItem& parent, ItemPtr child, size_t position);
// "This menu item is not a child of this `Menu` or `Submenu`" when it is not there.
Result<void> remove_child(MenuItem& parent, const ItemPtr& child);

} // namespace orvane::plugins::menu

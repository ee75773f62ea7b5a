/*
 * Builds menu items, combines them into trees through shared ownership and searches those trees.
 * An item carries two identities: an id, given or generated, and a serial set at construction,
 * which `native_id` turns into text and `find_drawn` turns back into the item. Because one submenu
 * may sit in several menus, the tree is really a graph; `insert_child` keeps it free of cycles.
 * Searching and destruction both use an explicit list of pending items, so nesting depth does not
 * use up the stack.
 */
#include "plugins/menu/menu_item.h"

#include <array>
#include <atomic>
#include <charconv>
#include <unordered_set>

namespace orvane::plugins::menu {

namespace {

// Indexed by the value of ItemKind in both directions, so the order here must match the
// enumerators: index 3 is "Submenu" for `kind_name` and for `parse_kind` alike.
constexpr std::array<std::string_view, 6> kKindNames{"Menu",    "MenuItem", "Predefined",
                                                     "Submenu", "Check",    "Icon"};

struct PredefinedDefault {
    std::string_view title; // "{}" stands for the product name
    std::optional<platform::Accelerator> accelerator;
};

// `more` adds modifiers to Primary: `primary("Z", Shift)` is Primary and Shift with Z.
platform::Accelerator primary(std::string key, uint32_t more = 0) {
    return {platform::modifier::Primary | more, std::move(key)};
}

PredefinedDefault default_of(Predefined which) {
    using platform::modifier::Shift;
    switch (which) {
    case Predefined::Separator:
        return {"", std::nullopt};
    case Predefined::Copy:
        return {"&Copy", primary("C")};
    case Predefined::Cut:
        return {"Cu&t", primary("X")};
    case Predefined::Paste:
        return {"&Paste", primary("V")};
    case Predefined::SelectAll:
        return {"Select &All", primary("A")};
    case Predefined::Undo:
        return {"Undo", primary("Z")};
    case Predefined::Redo:
        return {"Redo", primary("Z", Shift)};
    case Predefined::Minimize:
        return {"&Minimize", primary("M")};
    case Predefined::Maximize:
        return {"Zoom", std::nullopt};
    case Predefined::Fullscreen:
        // F11, as on every Linux desktop: Ctrl+F is the page's Find.
        return {"Toggle Full Screen", platform::Accelerator{0, "F11"}};
    case Predefined::Hide:
        return {"Hide {}", primary("H")};
    case Predefined::HideOthers:
        // Nothing here hides other applications, so no key is taken from the page.
        return {"Hide Others", std::nullopt};
    case Predefined::ShowAll:
        return {"Show All", std::nullopt};
    case Predefined::CloseWindow:
        return {"C&lose Window", primary("W")};
    case Predefined::Quit:
        return {"Quit {}", primary("Q")};
    case Predefined::Services:
        return {"Services", std::nullopt};
    case Predefined::BringAllToFront:
        return {"Bring All to Front", std::nullopt};
    case Predefined::About:
        return {"About {}", std::nullopt};
    }
    // Reached only by a value outside the enumerators; it is treated like a separator.
    return {"", std::nullopt};
}

} // namespace

std::string_view kind_name(ItemKind kind) {
    return kKindNames[static_cast<size_t>(kind)];
}

std::optional<ItemKind> parse_kind(std::string_view name) {
    for (size_t i = 0; i < kKindNames.size(); ++i) {
        if (kKindNames[i] == name)
            return static_cast<ItemKind>(i);
    }
    return std::nullopt;
}

std::string generate_menu_id() {
    static std::atomic<uint64_t> next{1};
    return std::to_string(next.fetch_add(1));
}

namespace {

uint64_t next_serial() {
    static std::atomic<uint64_t> next{1};
    // Relaxed order is enough: the serials only have to differ, and no other data is published
    // through the counter.
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

MenuItem::MenuItem() : serial(next_serial()) {}

void MenuItem::set_id(std::optional<std::string> name) {
    id_origin = name ? IdOrigin::Named : IdOrigin::Generated;
    id = name ? std::move(*name) : generate_menu_id();
}

// Built from the serial, not the id, so two items given the same id still lead back to different
// items.
std::string native_id(const MenuItem& item) {
    return std::to_string(item.serial);
}

// Drops the mnemonic marks: "Cu&t" gives "Cut", "A && B" gives "A & B", and a single "&" at the
// end disappears.
std::string shown_text(std::string_view stored) {
    std::string out;
    out.reserve(stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] != '&') {
            out += stored[i];
        } else if (i + 1 < stored.size() && stored[i + 1] == '&') {
            out += '&';
            ++i;
        }
    }
    return out;
}

ItemPtr make_item(ItemKind kind, std::string text, std::optional<std::string> id) {
    auto item = std::make_shared<MenuItem>();
    item->kind = kind;
    item->text = std::move(text);
    item->set_id(std::move(id));
    return item;
}

// Only the default title has its "{}" replaced: "Quit {}" for the product Notes becomes "Quit
// Notes", while a given `text` is used as it is. The default accelerator stays in both cases.
ItemPtr make_predefined(Predefined which, std::string_view product, std::optional<std::string> text,
                        std::optional<std::string> id) {
    PredefinedDefault fallback = default_of(which);
    std::string title(fallback.title);
    if (auto at = title.find("{}"); at != std::string::npos)
        title.replace(at, 2, product);
    auto item = make_item(ItemKind::Predefined, text ? std::move(*text) : title, std::move(id));
    item->predefined = which;
    item->accelerator = fallback.accelerator;
    return item;
}

// Takes the tree apart in a loop, since nested destructor calls would go as deep as the menus do.
// For a root holding S, which holds T, S is popped, T moves to the list, S dies childless, then T
// follows. An item that is also owned elsewhere keeps its children.
MenuItem::~MenuItem() {
    std::vector<ItemPtr> pending = std::move(children);
    while (!pending.empty()) {
        ItemPtr next = std::move(pending.back());
        pending.pop_back();
        // The last owner of a menu takes its children over before letting it go, so
        // that releasing it releases nothing further down.
        if (next.use_count() == 1) {
            for (auto& child : next->children)
                pending.push_back(std::move(child));
            next->children.clear();
        }
    }
}

namespace {

// Calls `visit` on every item below `root`, in the order they are drawn, each once
// however many menus share it: a few menus that share each other's submenus reach an
// exponential number of paths. Stops when `visit` answers true. Walked without
// recursion, since a page may nest submenus as deep as it likes.
template <typename Visit>
bool any_below(const MenuItem& root, Visit visit) {
    std::unordered_set<const MenuItem*> seen;
    // Points into the children vectors themselves, so `visit` must not add or remove children
    // during the walk.
    std::vector<const ItemPtr*> pending;
    auto push_children = [&](const MenuItem& item) {
        // Pushed in reverse because items are taken from the back: children a, b go in as b, a,
        // and a comes out first, followed by everything below it, before b.
        for (auto it = item.children.rbegin(); it != item.children.rend(); ++it)
            pending.push_back(&*it);
    };
    push_children(root);
    while (!pending.empty()) {
        const ItemPtr& next = *pending.back();
        pending.pop_back();
        if (!seen.insert(next.get()).second)
            continue;
        if (visit(next))
            return true;
        push_children(*next);
    }
    return false;
}

} // namespace

// The whole text must be a decimal serial: "12" is searched for, while "12x" and an empty text
// give null. `menu` itself is not among the candidates, only what lies below it.
ItemPtr find_drawn(const MenuItem& menu, std::string_view native) {
    uint64_t serial = 0;
    const auto [end, failed] = std::from_chars(native.data(), native.data() + native.size(), serial);
    if (failed != std::errc() || end != native.data() + native.size())
        return nullptr;
    ItemPtr found;
    any_below(menu, [&](const ItemPtr& item) {
        if (item->serial != serial)
            return false;
        found = item;
        return true;
    });
    return found;
}

Result<void> insert_child(MenuItem& parent, ItemPtr child, size_t position) {
    if (!parent.has_children())
        return make_error("unexpected menu item kind");
    // Menus holding each other would be drawn forever and would keep each other alive
    // (shared ownership) after the page released them.
    auto is_parent = [&](const ItemPtr& item) { return item.get() == &parent; };
    // A cycle would arise exactly when the parent can be reached from the child. If A holds B,
    // putting A into B finds B below A and is refused. The child is compared separately because
    // `any_below` does not visit its root.
    if (is_parent(child) || any_below(*child, is_parent))
        return make_error("menu error: a menu cannot hold itself");
    // A position past the end appends: 10 with three children becomes 3.
    position = std::min(position, parent.children.size());
    parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(position), std::move(child));
    return {};
}

// Compares the objects themselves, not their ids, and removes only the first match, so a child
// inserted twice remains once.
Result<void> remove_child(MenuItem& parent, const ItemPtr& child) {
    for (auto it = parent.children.begin(); it != parent.children.end(); ++it) {
        if (*it == child) {
            parent.children.erase(it);
            return {};
        }
    }
    return make_error("menu error: This menu item is not a child of this `Menu` or `Submenu`");
}

} // namespace orvane::plugins::menu

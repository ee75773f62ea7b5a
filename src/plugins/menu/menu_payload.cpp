#include "plugins/menu/menu_payload.h"

#include "app/app_state.h"

#include "resources/image.h"
#include "resources/resources_plugin.h"

#include <array>
#include <cctype>

namespace orvane::plugins::menu {

namespace {

using nlohmann::json;

// One type per kind, so that a lookup under the wrong kind fails like an unknown id.
template <ItemKind K>
struct Held {
    ItemPtr item;
};

template <typename F>
auto by_kind(ItemKind kind, F f) {
    switch (kind) {
    case ItemKind::Menu:
        return f(std::type_identity<Held<ItemKind::Menu>>{});
    case ItemKind::MenuItem:
        return f(std::type_identity<Held<ItemKind::MenuItem>>{});
    case ItemKind::Predefined:
        return f(std::type_identity<Held<ItemKind::Predefined>>{});
    case ItemKind::Submenu:
        return f(std::type_identity<Held<ItemKind::Submenu>>{});
    case ItemKind::Check:
        return f(std::type_identity<Held<ItemKind::Check>>{});
    case ItemKind::Icon:
        break;
    }
    return f(std::type_identity<Held<ItemKind::Icon>>{});
}

constexpr std::array<std::string_view, 17> kPredefinedNames{
    "Separator",       "Copy",       "Cut",  "Paste",      "SelectAll", "Undo",        "Redo", "Minimize",
    "Maximize",        "Fullscreen", "Hide", "HideOthers", "ShowAll",   "CloseWindow", "Quit", "Services",
    "BringAllToFront",
};

// Named system images and the desktop icon that stands in for each (a generic one where
// this desktop has no match).
const std::map<std::string, std::string, std::less<>>& named_icons() {
    static const std::map<std::string, std::string, std::less<>> kIcons{
        {"Add", "list-add"},
        {"Advanced", "preferences-other"},
        {"Bluetooth", "bluetooth"},
        {"Bookmarks", "user-bookmarks"},
        {"Caution", "dialog-warning"},
        {"ColorPanel", "preferences-color"},
        {"ColumnView", "view-list"},
        {"Computer", "computer"},
        {"EnterFullScreen", "view-fullscreen"},
        {"Everyone", "system-users"},
        {"ExitFullScreen", "view-restore"},
        {"FlowView", "view-grid"},
        {"Folder", "folder"},
        {"FolderBurnable", "folder"},
        {"FolderSmart", "folder-saved-search"},
        {"FollowLinkFreestanding", "go-jump"},
        {"FontPanel", "preferences-desktop-font"},
        {"GoLeft", "go-previous"},
        {"GoRight", "go-next"},
        {"Home", "go-home"},
        {"IChatTheater", "video-display"},
        {"IconView", "view-grid"},
        {"Info", "dialog-information"},
        {"InvalidDataFreestanding", "dialog-error"},
        {"LeftFacingTriangle", "pan-start"},
        {"ListView", "view-list"},
        {"LockLocked", "changes-prevent"},
        {"LockUnlocked", "changes-allow"},
        {"MenuMixedState", "list-remove"},
        {"MenuOnState", "object-select"},
        {"MobileMe", "network-server"},
        {"MultipleDocuments", "edit-copy"},
        {"Network", "network-workgroup"},
        {"Path", "folder-open"},
        {"PreferencesGeneral", "preferences-system"},
        {"QuickLook", "edit-find"},
        {"RefreshFreestanding", "view-refresh"},
        {"Refresh", "view-refresh"},
        {"Remove", "list-remove"},
        {"RevealFreestanding", "edit-find"},
        {"RightFacingTriangle", "pan-end"},
        {"Share", "emblem-shared"},
        {"Slideshow", "media-playback-start"},
        {"SmartBadge", "emblem-default"},
        {"StatusAvailable", "user-available"},
        {"StatusNone", "user-offline"},
        {"StatusPartiallyAvailable", "user-away"},
        {"StatusUnavailable", "user-busy"},
        {"StopProgressFreestanding", "process-stop"},
        {"StopProgress", "process-stop"},
        {"TrashEmpty", "user-trash"},
        {"TrashFull", "user-trash-full"},
        {"User", "avatar-default"},
        {"UserAccounts", "system-users"},
        {"UserGroup", "system-users"},
        {"UserGuest", "avatar-default"},
    };
    return kIcons;
}

Result<std::optional<std::string>> optional_string(const json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return std::optional<std::string>();
    if (!object[key].is_string())
        return make_error("invalid type: expected a string for `" + std::string(key) + "`");
    return std::optional(object[key].get<std::string>());
}

Result<std::optional<bool>> optional_bool(const json& object, const char* key) {
    if (!object.is_object() || !object.contains(key) || object[key].is_null())
        return std::optional<bool>();
    if (!object[key].is_boolean())
        return make_error("invalid type: expected a boolean for `" + std::string(key) + "`");
    return std::optional(object[key].get<bool>());
}

std::string product_name(const ipc::Invoke& invoke) {
    return invoke.app().config().package_info.name;
}

Result<void> store_handler(const ipc::Invoke& invoke, MenuState& state, const json& options,
                           const ItemPtr& item) {
    if (!options.is_object() || !options.contains("handler") || options["handler"].is_null())
        return {};
    if (!options["handler"].is_string())
        return make_error("invalid channel string");
    state.channels.store(
        item->id, TRY(ipc::channel_from_reference(invoke, options["handler"].get<std::string>())), item);
    return {};
}

bool is_item_pair(const json& value) {
    return value.is_array() && value.size() == 2 && value[0].is_number_unsigned() && value[1].is_string();
}

} // namespace

Result<platform::Accelerator> parse_accelerator(std::string_view text) {
    platform::Accelerator out;
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == '+' && !part.empty()) {
            parts.push_back(part);
            part.clear();
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            part += c;
        }
    }
    if (part.empty())
        return make_error("invalid accelerator `" + std::string(text) + "`: no key");
    std::string key = part;
    for (const auto& raw : parts) {
        std::string name;
        for (char c : raw)
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (name == "SHIFT")
            out.modifiers |= platform::modifier::Shift;
        else if (name == "CONTROL" || name == "CTRL")
            out.modifiers |= platform::modifier::Control;
        else if (name == "ALT" || name == "OPTION")
            out.modifiers |= platform::modifier::Alt;
        else if (name == "SUPER" || name == "CMD" || name == "COMMAND" || name == "META")
            out.modifiers |= platform::modifier::Super;
        else if (name == "CMDORCTRL" || name == "COMMANDORCONTROL" || name == "CMDORCONTROL" ||
                 name == "COMMANDORCTRL")
            out.modifiers |= platform::modifier::Primary;
        else
            return make_error("invalid accelerator `" + std::string(text) + "`: unknown modifier `" + raw +
                              "`");
    }
    static const std::array<std::string_view, 15> kNamed{"Space",    "Enter",  "Tab",  "Backspace", "Delete",
                                                         "Escape",   "Insert", "Home", "End",       "PageUp",
                                                         "PageDown", "Up",     "Down", "Left",      "Right"};
    if (key.size() == 1 && std::isgraph(static_cast<unsigned char>(key[0]))) {
        out.key = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0]))));
        return out;
    }
    for (auto named : kNamed) {
        if (key.size() == named.size() &&
            std::equal(key.begin(), key.end(), named.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            out.key = std::string(named);
            return out;
        }
    }
    if ((key[0] == 'F' || key[0] == 'f') && key.size() <= 3 &&
        std::all_of(key.begin() + 1, key.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        int n = std::stoi(key.substr(1));
        if (n >= 1 && n <= 24) {
            out.key = "F" + std::to_string(n);
            return out;
        }
    }
    return make_error("invalid accelerator `" + std::string(text) + "`: unknown key `" + key + "`");
}

namespace {

Result<AboutMetadata> read_about(const ipc::Invoke& invoke, const json& meta) {
    AboutMetadata about;
    about.name = TRY(optional_string(meta, "name"));
    about.version = TRY(optional_string(meta, "version"));
    about.short_version = TRY(optional_string(meta, "shortVersion"));
    about.comments = TRY(optional_string(meta, "comments"));
    about.copyright = TRY(optional_string(meta, "copyright"));
    about.license = TRY(optional_string(meta, "license"));
    about.website = TRY(optional_string(meta, "website"));
    about.website_label = TRY(optional_string(meta, "websiteLabel"));
    about.credits = TRY(optional_string(meta, "credits"));
    if (meta.contains("authors") && !meta["authors"].is_null()) {
        if (!meta["authors"].is_array())
            return make_error("invalid type: expected a sequence for `authors`");
        for (const auto& author : meta["authors"]) {
            if (!author.is_string())
                return make_error("invalid type: expected a string for `authors`");
            about.authors.push_back(author.get<std::string>());
        }
    }
    if (meta.contains("icon") && !meta["icon"].is_null()) {
        auto image = resources::read_image_value(meta["icon"]);
        if (!image)
            return std::unexpected(image.error());
        about.icon = *TRY(resources::resolve_image(invoke, *image));
    }
    return about;
}

} // namespace

Result<std::pair<Predefined, std::optional<AboutMetadata>>> read_predefined(const ipc::Invoke& invoke,
                                                                            const json& value) {
    if (value.is_string()) {
        for (size_t i = 0; i < kPredefinedNames.size(); ++i) {
            if (kPredefinedNames[i] == value.get<std::string>())
                return std::pair{static_cast<Predefined>(i), std::optional<AboutMetadata>()};
        }
        return make_error("unknown variant `" + value.get<std::string>() + "`");
    }
    if (value.is_object() && value.size() == 1 && value.contains("About")) {
        const json& meta = value["About"];
        AboutMetadata about;
        if (meta.is_object()) {
            about = TRY(read_about(invoke, meta));
        } else if (!meta.is_null()) {
            return make_error("invalid type: expected AboutMetadata");
        }
        return std::pair{Predefined::About, std::optional(std::move(about))};
    }
    return make_error("invalid type: expected a predefined menu item");
}

Result<MenuIcon> read_icon(const ipc::Invoke& invoke, const json& value) {
    if (value.is_string()) {
        auto it = named_icons().find(value.get<std::string>());
        if (it != named_icons().end())
            return MenuIcon{std::nullopt, it->second};
    }
    auto image = resources::read_image_value(value);
    if (!image)
        return make_error("data did not match any variant of untagged enum Icon");
    auto pixels = TRY(resources::resolve_image(invoke, *image));
    return MenuIcon{*pixels, std::nullopt};
}

Result<ItemPtr> build_item(const ipc::Invoke& invoke, MenuState& state, ItemKind kind, const json& options) {
    if (!options.is_null() && !options.is_object())
        return make_error("invalid type: expected struct NewOptions");
    auto id = TRY(optional_string(options, "id"));
    auto text = TRY(optional_string(options, "text"));
    ItemPtr item;
    if (kind == ItemKind::Predefined) {
        if (!options.is_object() || !options.contains("item"))
            return make_error("missing field `item`");
        auto [which, about] = TRY(read_predefined(invoke, options["item"]));
        item = make_predefined(which, product_name(invoke), text);
        item->about = std::move(about);
        if (id)
            item->id = *id;
    } else {
        item = make_item(kind, text.value_or(""), id);
    }
    if (auto enabled = TRY(optional_bool(options, "enabled")))
        item->enabled = *enabled;
    if (kind == ItemKind::Check) {
        if (auto checked = TRY(optional_bool(options, "checked")))
            item->checked = *checked;
    }
    if (item->has_accelerator()) {
        if (auto accelerator = TRY(optional_string(options, "accelerator")))
            item->accelerator = TRY(parse_accelerator(*accelerator));
    }
    if ((kind == ItemKind::Icon || kind == ItemKind::Submenu) && options.is_object() &&
        options.contains("icon") && !options["icon"].is_null())
        item->icon = TRY(read_icon(invoke, options["icon"]));
    if (item->has_children() && options.is_object() && options.contains("items")) {
        if (!options["items"].is_array())
            return make_error("invalid type: expected a sequence for `items`");
        for (const auto& child : options["items"])
            TRY_VOID(insert_child(*item, TRY(read_item(invoke, state, child)), item->children.size()));
    }
    TRY_VOID(store_handler(invoke, state, options, item));
    return item;
}

Result<ItemPtr> read_item(const ipc::Invoke& invoke, MenuState& state, const json& value) {
    // Tried in this order: an existing item, predefined, check, icon, submenu, plain.
    if (is_item_pair(value)) {
        auto kind = parse_kind(value[1].get<std::string>());
        if (kind)
            return lookup(invoke, value[0].get<uint32_t>(), *kind);
    }
    if (value.is_object()) {
        // A shape whose key is there but whose fields do not read moves on to the next
        // one, as untagged matching does; keys a shape does not know are ignored by it.
        const std::pair<const char*, ItemKind> shapes[] = {{"item", ItemKind::Predefined},
                                                           {"checked", ItemKind::Check},
                                                           {"icon", ItemKind::Icon},
                                                           {"items", ItemKind::Submenu},
                                                           {nullptr, ItemKind::MenuItem}};
        for (const auto& [key, kind] : shapes) {
            if (key && !value.contains(key))
                continue;
            if (auto item = build_item(invoke, state, kind, value))
                return item;
        }
    }
    return make_error("data did not match any variant of untagged enum MenuItemPayloadKind");
}

Result<ItemPtr> lookup(const ipc::Invoke& invoke, uint32_t rid, ItemKind kind) {
    auto table = TRY(resources::webview_table(invoke));
    return by_kind(kind, [&]<typename T>(std::type_identity<T>) -> Result<ItemPtr> {
        return TRY(table->template get<T>(rid))->item;
    });
}

Result<uint32_t> hold(const ipc::Invoke& invoke, const ItemPtr& item) {
    auto table = TRY(resources::webview_table(invoke));
    return by_kind(item->kind, [&]<typename T>(std::type_identity<T>) -> Result<uint32_t> {
        if (!item->has_children())
            return table->add(std::make_shared<T>(T{item}));
        // A menu the page lets go of must not stay on screen as a popup. The entry may
        // go on any thread; the popup is closed on the main thread.
        auto released = [weak = invoke.app().internals().weak_from_this()](T* held) {
            ItemPtr menu = std::move(held->item);
            delete held;
            if (auto state = weak.lock()) {
                AppHandle app(state);
                app.post_to_main([app, menu] {
                    if (auto menus = app.state<MenuState>())
                        menus->menu_released(app, menu);
                });
            }
        };
        return table->add(std::shared_ptr<T>(new T{item}, std::move(released)));
    });
}

} // namespace orvane::plugins::menu

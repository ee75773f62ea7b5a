/*
 * Turns the page's JSON into menu objects and ties those objects to resource ids. read_element and
 * read_options call each other down a nested description and build a tree of ItemPayload values.
 * make then walks that tree, children before their parent's handler, and gathers the channels in
 * the caller's PendingChannels. Objects that already exist enter the tree as a resource id and are
 * fetched by lookup, which finds what hold stored earlier. Both go through by_kind, so an entry is
 * stored and sought under one wrapper type per kind.
 */
#include "plugins/menu/menu_payload.h"

#include "app/app_state.h"

#include "resources/image.h"
#include "resources/resources_plugin.h"
#include "support/json_read.h"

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

// Carries a run-time kind over to a compile-time type: `f` is called with a type_identity tag and
// takes the wrapper type from it. The branches share one deduced return type, which is why the
// callers' lambdas spell theirs out.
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

// The position in this table is the enum value: read_predefined casts the index, so "Cut" at index
// 2 becomes Predefined::Cut. Both lists must change together and keep one order. About is the
// enum's last value, after these 17, and has no entry because it arrives as an object.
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

// A missing key, a null, or an `object` that is no object at all reads as none; a value of another
// type is an error. The contains test must come before the indexing, since operator[] on a const
// json must not be given a missing key.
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

Result<std::optional<ipc::PageChannel>> optional_handler(const ipc::Invoke& invoke, const json& object) {
    if (!object.is_object() || !object.contains("handler") || object["handler"].is_null())
        return std::optional<ipc::PageChannel>();
    if (!object["handler"].is_string())
        return make_error("invalid channel string");
    return std::optional(TRY(ipc::channel_from_reference(invoke, object["handler"].get<std::string>())));
}

// [rid, kind] with a kind's name; the id is any whole number, checked when it is looked up.
std::optional<std::pair<uint64_t, ItemKind>> item_pair(const json& value) {
    if (!value.is_array() || value.size() != 2 || !value[1].is_string())
        return std::nullopt;
    auto rid = json_read::u64(value[0]);
    auto kind = parse_kind(value[1].get<std::string>());
    if (!rid || !kind)
        return std::nullopt;
    return std::pair{*rid, *kind};
}

} // namespace

// Splits at "+" and takes the last part as the key and those before it as modifiers, in any order
// and letter case. "CmdOrCtrl+Shift+Z" gives the key Z with the flags Primary and Shift; Primary
// is not resolved to Control or Super here.
Result<platform::Accelerator> parse_accelerator(std::string_view text) {
    platform::Accelerator out;
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        // A "+" separates only when something stands before it; otherwise it belongs to the next
        // name. In "Ctrl++" the first one ends Ctrl and the second becomes the key "+". White
        // space is dropped wherever it stands, so "Page Up" reads as PageUp.
        if (c == '+' && !part.empty()) {
            parts.push_back(part);
            part.clear();
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            part += c;
        }
    }
    // Reached by empty or blank text and by a trailing separator, as in "Ctrl+". Past this point
    // `key` has at least one character, which key[0] below relies on.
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
    // A single printable character is a key as it stands, with letters in upper case, so "z" and
    // "Z" are the same key. A lone "F" returns here as the letter, so the function-key test below
    // has at least one character after its F.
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
    // The size limit leaves one or two digits, so stoi has something to read and cannot overflow.
    // The number is written out anew: "f05" becomes "F5", while "F0" and "F25" fall through to the
    // unknown-key error.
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

// The metadata's icon is read as an image value and looked up when the item is made.
Result<AboutMetadata> read_about(const json& meta, std::optional<resources::ImageValue>& icon) {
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
    if (meta.contains("icon") && !meta["icon"].is_null())
        icon = TRY(resources::read_image_value(meta["icon"]));
    return about;
}

// A predefined item's name or {"About": metadata}.
Result<void> read_predefined(const json& value, ItemPayload& payload) {
    // A plain string must match a table name exactly, case included. "About" is not in the table,
    // so as a string it is an unknown variant; it needs the object form below.
    if (value.is_string()) {
        for (size_t i = 0; i < kPredefinedNames.size(); ++i) {
            if (kPredefinedNames[i] == value.get<std::string>()) {
                payload.predefined = static_cast<Predefined>(i);
                return {};
            }
        }
        return make_error("unknown variant `" + value.get<std::string>() + "`");
    }
    if (value.is_object() && value.size() == 1 && value.contains("About")) {
        const json& meta = value["About"];
        payload.predefined = Predefined::About;
        // Set before the metadata is looked at, so {"About": null} still gives the item an
        // AboutMetadata, with its fields left empty.
        payload.about = AboutMetadata{};
        if (meta.is_object()) {
            payload.about = TRY(read_about(meta, payload.about_icon));
        } else if (!meta.is_null()) {
            return make_error("invalid type: expected AboutMetadata");
        }
        return {};
    }
    return make_error("invalid type: expected a predefined menu item");
}

} // namespace

Result<IconValue> read_icon(const json& value) {
    if (value.is_string()) {
        // A string is tried as a system name first, and one that is not in the table goes on to
        // read_image_value like other values. Exactly one field of the result is set; make_icon
        // chooses by `image`.
        auto it = named_icons().find(value.get<std::string>());
        if (it != named_icons().end())
            return IconValue{it->second, std::nullopt};
    }
    auto image = resources::read_image_value(value);
    if (!image)
        return make_error("data did not match any variant of untagged enum Icon");
    return IconValue{std::nullopt, std::move(*image)};
}

Result<MenuIcon> make_icon(const ipc::Invoke& invoke, const IconValue& icon) {
    if (!icon.image)
        return MenuIcon{std::nullopt, icon.named};
    return MenuIcon{*TRY(resources::resolve_image(invoke, *icon.image)), std::nullopt};
}

// Reads only the keys that belong to `kind` and ignores the rest whatever their type, so a
// `checked` of 5 does not stop a Submenu from reading. Null options give a payload of defaults,
// except for Predefined, which needs `item`.
Result<ItemPayload> read_options(const ipc::Invoke& invoke, ItemKind kind, const json& options) {
    if (!options.is_null() && !options.is_object())
        return make_error("invalid type: expected struct NewOptions");
    ItemPayload payload;
    payload.kind = kind;
    payload.id = TRY(optional_string(options, "id"));
    payload.text = TRY(optional_string(options, "text"));
    if (kind == ItemKind::Predefined) {
        if (!options.is_object() || !options.contains("item"))
            return make_error("missing field `item`");
        TRY_VOID(read_predefined(options["item"], payload));
    }
    payload.enabled = TRY(optional_bool(options, "enabled"));
    if (kind == ItemKind::Check)
        payload.checked = TRY(optional_bool(options, "checked"));
    if (takes_accelerator(kind))
        payload.accelerator = TRY(optional_string(options, "accelerator"));
    if ((kind == ItemKind::Icon || kind == ItemKind::Submenu) && options.is_object() &&
        options.contains("icon") && !options["icon"].is_null())
        payload.icon = TRY(read_icon(options["icon"]));
    // Unlike the optional keys, `items` may be missing but not null. Each child goes back through
    // read_element, so submenus nest as deep as the JSON does, and one child that does not read
    // fails its container.
    if (holds_items(kind) && options.is_object() && options.contains("items")) {
        if (!options["items"].is_array())
            return make_error("invalid type: expected a sequence for `items`");
        for (const auto& child : options["items"])
            payload.items.push_back(TRY(read_element(invoke, child)));
    }
    payload.handler = TRY(optional_handler(invoke, options));
    return payload;
}

Result<ItemPayload> read_element(const ipc::Invoke& invoke, const json& value) {
    // Tried in this order: an existing item, predefined, check, icon, submenu, plain.
    if (auto pair = item_pair(value)) {
        ItemPayload existing;
        existing.existing = pair->first;
        existing.kind = pair->second;
        return existing;
    }
    if (value.is_object()) {
        // A shape whose key is there but whose fields do not read moves on to the next
        // one, as untagged matching does; keys a shape does not know are ignored by it.
        // Once a shape reads, it is the item's kind: what fails in making it is its own.
        const std::pair<const char*, ItemKind> shapes[] = {{"item", ItemKind::Predefined},
                                                           {"checked", ItemKind::Check},
                                                           {"icon", ItemKind::Icon},
                                                           {"items", ItemKind::Submenu},
                                                           {nullptr, ItemKind::MenuItem}};
        // An element with both `checked` and `icon` is a Check if its fields read. In {"checked":
        // "yes", "icon": "Folder"} the Check shape fails on the string, and the Icon shape reads
        // and leaves `checked` aside. The last entry has no key to test, so {"text": "A", "items":
        // 5} ends as a plain item.
        for (const auto& [key, kind] : shapes) {
            if (key && !value.contains(key))
                continue;
            if (auto payload = read_options(invoke, kind, value))
                return payload;
        }
    }
    return make_error("data did not match any variant of untagged enum MenuItemPayloadKind");
}

// Depth first: children are made by this same function and add to the same `pending`. After a
// failure `pending` may already have channels of items that were never placed, so the caller must
// drop it without committing.
Result<ItemPtr> make(const ipc::Invoke& invoke, const ItemPayload& payload, PendingChannels& pending) {
    if (payload.existing)
        return lookup(invoke, TRY(resources::resource_id(*payload.existing)), payload.kind);
    ItemPtr item;
    if (payload.kind == ItemKind::Predefined) {
        // A missing text is handed on as none, so that make_predefined can use its default title;
        // for the other kinds it becomes an empty title.
        item = make_predefined(payload.predefined, product_name(invoke), payload.text, payload.id);
        item->about = payload.about;
        if (item->about && payload.about_icon)
            item->about->icon = *TRY(resources::resolve_image(invoke, *payload.about_icon));
    } else {
        item = make_item(payload.kind, payload.text.value_or(""), payload.id);
    }
    if (payload.enabled)
        item->enabled = *payload.enabled;
    if (payload.checked)
        item->checked = *payload.checked;
    if (payload.accelerator) {
        auto accelerator = parse_accelerator(*payload.accelerator);
        if (!accelerator)
            return make_error("menu error: " + accelerator.error().message);
        item->accelerator = *accelerator;
    }
    if (payload.icon)
        item->icon = TRY(make_icon(invoke, *payload.icon));
    // Appends in page order, each child going in at the current count. An existing object among
    // the children is inserted itself and not as a copy, so later changes to it show in each menu
    // that has it.
    for (const auto& child : payload.items)
        TRY_VOID(insert_child(*item, TRY(make(invoke, child, pending)), item->children.size()));
    if (payload.handler)
        pending.add(item, *payload.handler);
    return item;
}

// The kind the page claims picks the wrapper type, so an id held as Check is not found as Icon.
// The caller gets its own share of the item, which outlasts the table entry if that is closed.
Result<ItemPtr> lookup(const ipc::Invoke& invoke, uint32_t rid, ItemKind kind) {
    auto table = TRY(resources::webview_table(invoke));
    return by_kind(kind, [&]<typename T>(std::type_identity<T>) -> Result<ItemPtr> {
        return TRY(table->template get<T>(rid))->item;
    });
}

// Each call adds a new entry, so an item handed to the page twice has two ids for one object, and
// closing one leaves the other valid.
Result<uint32_t> hold(const ipc::Invoke& invoke, const ItemPtr& item) {
    auto table = TRY(resources::webview_table(invoke));
    return by_kind(item->kind, [&]<typename T>(std::type_identity<T>) -> Result<uint32_t> {
        if (!item->has_children())
            return table->add(std::make_shared<T>(T{item}));
        // A menu the page lets go of must not stay on screen as a popup. The entry may
        // go on any thread; the popup is closed on the main thread.
        auto released = [weak = invoke.app().internals().weak_from_this()](T* held) {
            // The item is moved out before the wrapper is deleted, and the posted work takes its
            // own share, so the menu is still alive when menu_released runs. The app is captured
            // weakly: an entry that outlives it just lets go of the menu.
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
        // make_shared cannot take a deleter, so the wrapper is allocated on its own here. The
        // deleter runs when the last share of the entry goes.
        return table->add(std::shared_ptr<T>(new T{item}, std::move(released)));
    });
}

} // namespace orvane::plugins::menu

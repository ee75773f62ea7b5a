#pragma once

// Reading the page's menu payloads into menu objects, in two steps: a payload is read
// whole first (the options of `new`, the elements of "items", tried by shape in a fixed
// order), and only a payload that reads is made into objects. Reading fails with argument
// texts and has no effects; making looks up existing items and images, parses
// accelerators and fails with their own texts, never passing on to another shape.

#include "ipc/call.h"
#include "ipc/channel.h"
#include "plugins/menu/menu_item.h"
#include "plugins/menu/menu_state.h"
#include "resources/image.h"

#include <nlohmann/json.hpp>

namespace orvane::plugins::menu {

// "CmdOrCtrl+Shift+Z" and the like; the failure names the part that is wrong.
Result<platform::Accelerator> parse_accelerator(std::string_view text);

// A menu icon as the page gave it: a named system icon, or an image value.
struct IconValue {
    std::optional<std::string> named;
    std::optional<resources::ImageValue> image;
};
// "data did not match any variant of untagged enum Icon" for anything else.
Result<IconValue> read_icon(const nlohmann::json& value);
// The icon's pixels: an image's resource id that names no image in the calling web
// view's table is the invalid-resource error.
Result<MenuIcon> make_icon(const ipc::Invoke& invoke, const IconValue& icon);

// An item as the page described it, read and not yet made.
struct ItemPayload {
    ItemKind kind = ItemKind::MenuItem;
    // An existing object, [rid, kind]: the resource id as the page wrote it.
    std::optional<uint64_t> existing;
    std::optional<std::string> id;
    std::optional<std::string> text;
    std::optional<bool> enabled;
    std::optional<bool> checked;
    std::optional<std::string> accelerator;
    std::optional<IconValue> icon;
    Predefined predefined = Predefined::Separator;
    std::optional<AboutMetadata> about;
    std::optional<resources::ImageValue> about_icon;
    std::vector<ItemPayload> items;
    std::optional<ipc::PageChannel> handler;
};

// `new`'s options for an object of kind `kind` (null for none). The failure is the
// reason, for the caller to name the key.
Result<ItemPayload> read_options(const ipc::Invoke& invoke, ItemKind kind, const nlohmann::json& options);

// One element of "items": an existing [rid, kind] pair, or a payload recognised by its
// shape. No shape that reads: "data did not match any variant of untagged enum
// MenuItemPayloadKind".
Result<ItemPayload> read_element(const ipc::Invoke& invoke, const nlohmann::json& value);

// The object `payload` describes, its children made with it. An unknown resource id is
// "The resource id N is invalid.", an accelerator that does not parse "menu error: …".
// The channels of the items made are added to `pending`, for the caller to store once
// its command succeeds. Main thread (it makes menu objects).
Result<ItemPtr> make(const ipc::Invoke& invoke, const ItemPayload& payload, PendingChannels& pending);

// The object held under `rid` as `kind` in the calling web view's table.
Result<ItemPtr> lookup(const ipc::Invoke& invoke, uint32_t rid, ItemKind kind);
// Adds `item` to the calling web view's table as its own kind.
Result<uint32_t> hold(const ipc::Invoke& invoke, const ItemPtr& item);

} // namespace orvane::plugins::menu

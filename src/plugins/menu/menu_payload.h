#pragma once

// Reading the page's menu payloads into menu objects: the options of `new`, the item
// payloads of "items" (tried by shape in a fixed order), accelerators and icons.

#include "ipc/call.h"
#include "plugins/menu/menu_item.h"
#include "plugins/menu/menu_state.h"

#include <nlohmann/json.hpp>

namespace orvane::plugins::menu {

// "CmdOrCtrl+Shift+Z" and the like; the failure names the part that is wrong.
Result<platform::Accelerator> parse_accelerator(std::string_view text);

// A predefined item's name or {"About": metadata}; the metadata's icon is an image value.
Result<std::pair<Predefined, std::optional<AboutMetadata>>> read_predefined(const ipc::Invoke& invoke,
                                                                            const nlohmann::json& value);

// An image value or a named system icon.
Result<MenuIcon> read_icon(const ipc::Invoke& invoke, const nlohmann::json& value);

// The object of kind `kind` made from `options` (null for none); `product` names the
// application in predefined items. Channels named by nested "handler" keys are stored.
Result<ItemPtr> build_item(const ipc::Invoke& invoke, MenuState& state, ItemKind kind,
                           const nlohmann::json& options);

// One element of "items": an existing [rid, kind] pair, or a payload.
Result<ItemPtr> read_item(const ipc::Invoke& invoke, MenuState& state, const nlohmann::json& value);

// The object held under `rid` as `kind` in the calling web view's table.
Result<ItemPtr> lookup(const ipc::Invoke& invoke, uint32_t rid, ItemKind kind);
// Adds `item` to the calling web view's table as its own kind.
Result<uint32_t> hold(const ipc::Invoke& invoke, const ItemPtr& item);

} // namespace orvane::plugins::menu

/*
 * Connects the page's menu commands to the menu objects and to the one MenuState the app manages.
 * The invoke handler finds a command by name and queues it for the main thread, where it looks up
 * its target by resource id and kind, reads or changes it, and after a change has the menu bars
 * drawn again through redraw. Commands that make items keep the new channels in a PendingChannels
 * and commit them as the last step that matters. Document and window events remove the channels
 * and window records that no longer have an owner, and install_default_menu gives the app its menu
 * without a page.
 */
#include "plugins/menu/menu_plugin.h"

#include "ipc/answer_on_main.h"
#include "ipc/args.h"
#include "plugins/menu/default_menu.h"
#include "plugins/menu/menu_payload.h"
#include "plugins/menu/menu_state.h"
#include "resources/resource_table.h"
#include "support/json_read.h"
#include "windowing/page_values.h"

#include <functional>
#include <map>

namespace orvane::plugins {

namespace {

using menu::ItemKind;
using menu::ItemPtr;
using nlohmann::json;
using State = std::shared_ptr<menu::MenuState>;

Result<ItemKind> kind_arg(const ipc::Invoke& invoke, std::string_view key = "kind") {
    auto name = TRY(ipc::arg<std::string>(invoke, key));
    auto kind = menu::parse_kind(name);
    if (!kind)
        return std::unexpected(ipc::invalid_args(key, invoke.command, "unknown variant `" + name + "`"));
    return *kind;
}

Result<ItemPtr> target(const ipc::Invoke& invoke) {
    return menu::lookup(invoke, TRY(ipc::arg<uint32_t>(invoke, "rid")), TRY(kind_arg(invoke)));
}

// Answers with [rid, id, kind]. The rid is a new table entry each time, even for an item the page
// already holds, so the page has one more id to close.
Result<json> triple(const ipc::Invoke& invoke, const ItemPtr& item) {
    return json::array({TRY(menu::hold(invoke, item)), item->id, menu::kind_name(item->kind)});
}

Result<json> pair(const ipc::Invoke& invoke, const ItemPtr& item) {
    if (!item)
        return nullptr;
    return json::array({TRY(menu::hold(invoke, item)), item->id});
}

Result<ItemPtr> require(const ItemPtr& item, bool ok) {
    if (!ok)
        return make_error("unexpected menu item kind");
    return item;
}

// Every command reads its arguments and changes the menus on the main thread, where the
// menus live.
using Command = std::function<Result<json>(const ipc::Invoke&, const State&)>;

// Draws the menu bars again after a change. When one of them would then pass the draw
// limits, `undo` puts the change back and the call is refused with that error; changes
// that cannot make a menu draw more pass none.
Result<json> redraw(const ipc::Invoke& invoke, const State& state, const std::function<void()>& undo = {}) {
    auto drawn = state->refresh(invoke.app());
    if (!drawn) {
        // Runs while the caller's frame is still alive, which is why the undo lambdas may capture
        // their locals by reference.
        if (undo)
            undo();
        return std::unexpected(drawn.error());
    }
    return nullptr;
}

// All of "items" go in, or none does: every element is read, then made, then inserted,
// and the menus are drawn again; a failure at any step leaves the menu, the menus shown
// and the stored channels as they were.
Result<json> add_items(const ipc::Invoke& invoke, const State& state, std::optional<size_t> position) {
    auto parent = TRY(target(invoke));
    if (!parent->has_children())
        return make_error("unexpected menu item kind");
    auto items = TRY(ipc::arg<json>(invoke, "items"));
    // One element may come without an array around it and is wrapped here. An existing item is
    // itself an array, so it has to be wrapped by the page: [[7, kind]] is one item, while [7,
    // kind] is taken as two elements, 7 and the kind, and neither reads.
    if (!items.is_array())
        items = json::array({items});
    std::vector<menu::ItemPayload> payloads;
    payloads.reserve(items.size());
    for (const auto& value : items) {
        auto payload = menu::read_element(invoke, value);
        if (!payload)
            return std::unexpected(ipc::invalid_args("items", invoke.command, payload.error().message));
        payloads.push_back(std::move(*payload));
    }
    // Filled by make and committed at the very end. Each early return below drops it, so the
    // channels of items that did not get in are not stored.
    menu::PendingChannels pending;
    std::vector<ItemPtr> made;
    made.reserve(payloads.size());
    for (const auto& payload : payloads)
        made.push_back(TRY(menu::make(invoke, payload, pending)));
    // Clamped to the child count: position 10 in a menu of 3 children gives 3, the same as append,
    // which passes none. Prepend passes 0.
    const size_t first = std::min(position.value_or(parent->children.size()), parent->children.size());
    // Counts the items already in. They stand side by side from `first`, so undo can erase them as
    // one range: with `first` 1 and a third item refused, `added` is 2 and the children at 1 and 2
    // go. With nothing added the range is empty.
    size_t added = 0;
    auto undo = [&] {
        auto begin = parent->children.begin() + static_cast<std::ptrdiff_t>(first);
        parent->children.erase(begin, begin + static_cast<std::ptrdiff_t>(added));
    };
    for (auto& item : made) {
        // Inserting at `first + added` keeps the page's order, so prepending A and B gives A, B
        // and then the old children. The check against a menu holding itself is made here, item by
        // item, so a later one can fail after earlier ones went in.
        if (auto inserted = menu::insert_child(*parent, std::move(item), first + added); !inserted) {
            undo();
            return std::unexpected(inserted.error());
        }
        ++added;
    }
    TRY_VOID(redraw(invoke, state, undo));
    // Comes after redraw because a menu too large to draw is undone there, and its channels must
    // not be left behind.
    pending.commit(state->channels);
    return nullptr;
}

// [rid, kind] naming an object of the calling web view's table.
Result<ItemPtr> item_arg(const ipc::Invoke& invoke, std::string_view key) {
    auto pair = TRY(ipc::arg<json>(invoke, key));
    // A malformed pair is reported as an invalid argument under `key`; a well-formed pair whose id
    // is not in the table gets lookup's error. This test also proves that the number reads as u64,
    // so the dereference at the return has a value.
    if (!pair.is_array() || pair.size() != 2 || !json_read::u64(pair[0]) || !pair[1].is_string())
        return std::unexpected(ipc::invalid_args(key, invoke.command, "expected [rid, kind]"));
    auto kind = menu::parse_kind(pair[1].get<std::string>());
    if (!kind)
        return std::unexpected(ipc::invalid_args(key, invoke.command, "unknown menu item kind"));
    return menu::lookup(invoke, TRY(resources::resource_id(*json_read::u64(pair[0]))), *kind);
}

const std::map<std::string_view, Command>& commands() {
    static const std::map<std::string_view, Command> kCommands{
        {"new",
         [](const ipc::Invoke& invoke, const State& state) -> Result<json> {
             auto kind = TRY(kind_arg(invoke));
             // Missing options become a null json, which read_options takes as "no options"; only
             // a Predefined item cannot do without them.
             json options = TRY(ipc::optional_arg<json>(invoke, "options")).value_or(json());
             auto payload = menu::read_options(invoke, kind, options);
             if (!payload)
                 return std::unexpected(
                     ipc::invalid_args("options", invoke.command, payload.error().message));
             // The channel of the new object itself comes as its own argument, beside the options.
             // Children listed in `items` bring theirs inside their own descriptions, and make
             // adds those to `pending` first.
             auto handler = TRY(ipc::channel_arg(invoke, "handler"));
             menu::PendingChannels pending;
             auto item = TRY(menu::make(invoke, *payload, pending));
             pending.add(item, std::move(handler));
             // The object is put in the table before the commit: if that fails, the page gets no
             // id and the channels are not stored.
             auto made = TRY(pair(invoke, item));
             pending.commit(state->channels);
             return made;
         }},
        {"append", [](const ipc::Invoke& i, const State& s) { return add_items(i, s, std::nullopt); }},
        {"prepend", [](const ipc::Invoke& i, const State& s) { return add_items(i, s, 0); }},
        {"insert",
         [](const ipc::Invoke& i, const State& s) -> Result<json> {
             return add_items(i, s, TRY(ipc::arg<uint32_t>(i, "position")));
         }},
        {"remove",
         [](const ipc::Invoke& invoke, const State& state) -> Result<json> {
             auto parent = TRY(target(invoke));
             if (!parent->has_children())
                 return make_error("unexpected menu item kind");
             auto child = TRY(item_arg(invoke, "item"));
             TRY_VOID(menu::remove_child(*parent, child));
             // Taking an item out cannot make a menu draw more, so no undo is passed. Only the
             // parent's share goes; the page's resource ids for the child stay valid.
             return redraw(invoke, state);
         }},
        {"remove_at",
         [](const ipc::Invoke& invoke, const State& state) -> Result<json> {
             auto parent = TRY(target(invoke));
             if (!parent->has_children())
                 return make_error("unexpected menu item kind");
             auto position = TRY(ipc::arg<uint32_t>(invoke, "position"));
             // A position past the end is answered with null and is not an error: with 3 children,
             // position 3 removes nothing.
             if (position >= parent->children.size())
                 return nullptr;
             // A share is taken before the erase, since the parent's may be the last one and the
             // child is still needed for the answer.
             auto child = parent->children[position];
             parent->children.erase(parent->children.begin() + position);
             TRY(redraw(invoke, state));
             return triple(invoke, child);
         }},
        {"items",
         [](const ipc::Invoke& invoke, const State&) -> Result<json> {
             auto parent = TRY(target(invoke));
             if (!parent->has_children())
                 return make_error("unexpected menu item kind");
             json out = json::array();
             for (const auto& child : parent->children)
                 out.push_back(TRY(triple(invoke, child)));
             return out;
         }},
        {"get",
         [](const ipc::Invoke& invoke, const State&) -> Result<json> {
             auto parent = TRY(target(invoke));
             if (!parent->has_children())
                 return make_error("unexpected menu item kind");
             auto id = TRY(ipc::arg<std::string>(invoke, "id"));
             for (const auto& child : parent->children) {
                 // Compares the id text alone, without its origin, and looks only at direct
                 // children. Where several have the same id, the first in menu order is returned.
                 if (child->id == id)
                     return triple(invoke, child);
             }
             return nullptr;
         }},
        {"popup",
         [](const ipc::Invoke& invoke, const State& state) -> Result<json> {
             auto menu = TRY(target(invoke));
             if (!menu->has_children())
                 return make_error("unexpected menu item kind");
             auto label =
                 TRY(ipc::optional_arg<std::string>(invoke, "window")).value_or(invoke.webview.window_label);
             auto at = TRY(ipc::optional_arg<PositionArg>(invoke, "at"));
             TRY_VOID(state->popup(invoke.app(), label, menu, at));
             return nullptr;
         }},
        {"create_default",
         [](const ipc::Invoke& invoke, const State&) -> Result<json> {
             const auto& package = invoke.app().config().package_info;
             return pair(invoke, menu::build_default_menu(package.name, package.version.to_string()));
         }},
        {"set_as_app_menu",
         [](const ipc::Invoke& invoke, const State& state) -> Result<json> {
             auto menu = TRY(menu::lookup(invoke, TRY(ipc::arg<uint32_t>(invoke, "rid")), ItemKind::Menu));
             // The menu that set_app_menu gives back goes into the table under a new id; when
             // there is none, pair answers null.
             return pair(invoke, TRY(state->set_app_menu(invoke.app(), menu)));
         }},
        {"set_as_window_menu",
         [](const ipc::Invoke& invoke, const State& state) -> Result<json> {
             auto menu = TRY(menu::lookup(invoke, TRY(ipc::arg<uint32_t>(invoke, "rid")), ItemKind::Menu));
             auto label =
                 TRY(ipc::optional_arg<std::string>(invoke, "window")).value_or(invoke.webview.window_label);
             return pair(invoke, TRY(state->set_window_menu(invoke.app(), label, menu)));
         }},
        // This desktop has no application-wide Window and Help menus to register with.
        {"set_as_windows_menu_for_nsapp",
         [](const ipc::Invoke& invoke, const State&) -> Result<json> {
             // Nothing is registered, but the lookup stays so that an id that names no Submenu
             // still fails.
             TRY(menu::lookup(invoke, TRY(ipc::arg<uint32_t>(invoke, "rid")), ItemKind::Submenu));
             return nullptr;
         }},
        {"set_as_help_menu_for_nsapp",
         [](const ipc::Invoke& invoke, const State&) -> Result<json> {
             TRY(menu::lookup(invoke, TRY(ipc::arg<uint32_t>(invoke, "rid")), ItemKind::Submenu));
             return nullptr;
         }},
        {"text",
         [](const ipc::Invoke& invoke, const State&) -> Result<json> {
             auto item = TRY(target(invoke));
             TRY(require(item, item->has_text()));
             return json(item->text);
         }},
        {"set_text",
         [](const ipc::Invoke& invoke, const State& state) -> Result<json> {
             auto item = TRY(target(invoke));
             auto text = TRY(ipc::arg<std::string>(invoke, "text"));
             TRY(require(item, item->has_text()));
             // The old title is kept for the undo, because a longer text can push a menu past the
             // draw limits.
             auto previous = std::exchange(item->text, std::move(text));
             return redraw(invoke, state, [&] { item->text = std::move(previous); });
         }},
        {"is_enabled",
         [](const ipc::Invoke& invoke, const State&) -> Result<json> {
             auto item = TRY(target(invoke));
             TRY(require(item, item->kind != ItemKind::Menu && item->kind != ItemKind::Predefined));
             return json(item->enabled);
         }},
        {"set_enabled",
         [](const ipc::Invoke& invoke, const State& state) -> Result<json> {
             auto item = TRY(target(invoke));
             auto enabled = TRY(ipc::arg<bool>(invoke, "enabled"));
             TRY(require(item, item->kind != ItemKind::Menu && item->kind != ItemKind::Predefined));
             item->enabled = enabled;
             return redraw(invoke, state);
         }},
        {"set_accelerator",
         [](const ipc::Invoke& invoke, const State& state) -> Result<json> {
             auto item = TRY(target(invoke));
             auto text = TRY(ipc::optional_arg<std::string>(invoke, "accelerator"));
             TRY(require(item, item->has_accelerator()));
             if (!text) {
                 item->accelerator.reset();
             } else {
                 // Parsed in full before the item is touched, so text that does not parse leaves
                 // the old accelerator in place. Without any text the accelerator is cleared.
                 auto parsed = menu::parse_accelerator(*text);
                 if (!parsed)
                     return make_error("menu error: " + parsed.error().message);
                 item->accelerator = *parsed;
             }
             return redraw(invoke, state);
         }},
        {"is_checked",
         [](const ipc::Invoke& invoke, const State&) -> Result<json> {
             auto item = TRY(menu::lookup(invoke, TRY(ipc::arg<uint32_t>(invoke, "rid")), ItemKind::Check));
             return json(item->checked);
         }},
        {"set_checked",
         [](const ipc::Invoke& invoke, const State& state) -> Result<json> {
             auto item = TRY(menu::lookup(invoke, TRY(ipc::arg<uint32_t>(invoke, "rid")), ItemKind::Check));
             item->checked = TRY(ipc::arg<bool>(invoke, "checked"));
             return redraw(invoke, state);
         }},
        {"set_icon",
         [](const ipc::Invoke& invoke, const State& state) -> Result<json> {
             auto item = TRY(menu::lookup(invoke, TRY(ipc::arg<uint32_t>(invoke, "rid")), ItemKind::Icon));
             auto value = TRY(ipc::optional_arg<json>(invoke, "icon"));
             auto previous = item->icon;
             if (!value) {
                 item->icon.reset();
             } else {
                 auto icon = menu::read_icon(*value);
                 if (!icon)
                     return std::unexpected(ipc::invalid_args("icon", invoke.command, icon.error().message));
                 // Assigned only once make_icon has succeeded, so an image that cannot be found
                 // leaves the old icon. `previous` is then needed just for a redraw that is
                 // refused.
                 item->icon = TRY(menu::make_icon(invoke, *icon));
             }
             return redraw(invoke, state, [&] { item->icon = std::move(previous); });
         }},
    };
    return kCommands;
}

} // namespace

std::shared_ptr<Plugin> menu_plugin() {
    return PluginBuilder("menu")
        .setup([](const AppHandle& app, const json&) -> Result<void> {
            // install_default_menu may have put a MenuState in place already, and that one has the
            // app menu in it. Replacing it would split the menus and channels between two states,
            // so whichever comes first creates it and the other uses it.
            if (!app.state<menu::MenuState>())
                app.manage(std::make_shared<menu::MenuState>());
            return {};
        })
        .invoke_handler([](ipc::Invoke& invoke) {
            auto it = commands().find(invoke.command);
            // False says that the command is not one of this plugin's. From here on the result is
            // true, even when the call is rejected, because the page has been or will be answered.
            if (it == commands().end())
                return false;
            auto state = invoke.app().state<menu::MenuState>();
            if (!state) {
                invoke.resolver.reject(Error("menu error: menus are not set up"));
                return true;
            }
            // The invoke is copied into the main-thread work, which reads its arguments there.
            ipc::answer_on_main(invoke, [invoke, state, command = it->second](const AppHandle&) {
                // The work has its own copy of the command and a share of the state, so neither
                // depends on this handler's frame when it runs later.
                return command(invoke, state);
            });
            return true;
        })
        .on_window_ready([](const WindowRef& window) {
            if (auto state = window.app.state<menu::MenuState>())
                state->refresh_window(window.app, window.label);
        })
        .on_new_document([](const WebviewRef& webview) {
            // Stored channels lead to the page that made them. Once the web view loads another
            // document they are dropped by label, while the menus themselves are left alone.
            if (auto state = webview.app.state<menu::MenuState>())
                state->channels.drop_webview(webview.label);
        })
        .on_event([](const AppHandle& app, const RunEvent& event) {
            auto state = app.state<menu::MenuState>();
            if (!state)
                return;
            for (const auto& label : webviews_gone(event))
                state->channels.drop_webview(label);
            const auto* window = std::get_if<run_event::WindowEvent>(&event);
            // Only a destroyed window is forgotten; its other events pass by. The channels are
            // handled separately above, by web view label.
            if (window && std::holds_alternative<platform::window_event::Destroyed>(window->event))
                state->forget_window(window->label);
        })
        .build();
}

Result<void> install_default_menu(const AppHandle& app) {
    auto state = app.state<menu::MenuState>();
    if (!state) {
        state = std::make_shared<menu::MenuState>();
        app.manage(state);
    }
    const auto& package = app.config().package_info;
    // TRY passes a failure on; the menu returned on success is not needed here, as no page is
    // waiting for an id.
    TRY(state->set_app_menu(app, menu::build_default_menu(package.name, package.version.to_string())));
    return {};
}

} // namespace orvane::plugins

/*
 * The menu plugin is tested at three depths: plain functions that build, parse and draw menu
 * objects, commands sent from a page through the dispatcher, and clicks on what the headless
 * window then shows. A page holds menus and items by resource id and puts them together with
 * `new`, `append` and `insert`; drawing turns that graph into entries for a bar or popup, and a
 * click on an entry finds its way back to the item and its channel. Because one submenu may sit in
 * many places, a few objects can stand for an enormous number of paths, and several tests check
 * that walks stay bounded. Others check that a failed command leaves the items, the bar and the
 * channels untouched.
 */
#include "granted_shell.h"

#include "resources/resources_plugin.h"

#include "plugins/menu/default_menu.h"
#include "plugins/menu/menu_payload.h"
#include "plugins/menu/menu_render.h"
#include <map>

using namespace orvane;
using namespace orvane::testing;
using namespace orvane::plugins::menu;
using nlohmann::json;

namespace {

// The root menu has no title of its own, so it is written as "<menu>" to tell it from items whose
// text is empty.
std::vector<std::string> titles(const std::vector<ItemPtr>& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item->kind == ItemKind::Menu ? "<menu>" : item->text);
    return out;
}

} // namespace

TEST(DefaultMenu, makes_its_objects_in_order_with_stored_titles) {
    // `made` collects the objects in the order of their making, children before the submenu that
    // holds them and the root last. Window and Help are made first although they stand last in the
    // bar, which is why this list and the order of `menu->children` are checked separately.
    std::vector<ItemPtr> made;
    auto menu = build_default_menu("Orvane", "0.1.5", &made);
    const std::vector<std::string> expected{"&Minimize",
                                            "Zoom",
                                            "",
                                            "C&lose Window",
                                            "Window",
                                            "Help",
                                            "About Orvane",
                                            "",
                                            "Services",
                                            "",
                                            "Hide Orvane",
                                            "Hide Others",
                                            "",
                                            "Quit Orvane",
                                            "Orvane",
                                            "C&lose Window",
                                            "File",
                                            "Undo",
                                            "Redo",
                                            "",
                                            "Cu&t",
                                            "&Copy",
                                            "&Paste",
                                            "Select &All",
                                            "Edit",
                                            "Toggle Full Screen",
                                            "View",
                                            "<menu>"};
    EXPECT_EQ(titles(made), expected);
    EXPECT_EQ(titles(menu->children),
              (std::vector<std::string>{"Orvane", "File", "Edit", "View", "Window", "Help"}));
    // These two carry fixed ids, so they are compared with constants rather than looked up by
    // title.
    EXPECT_EQ(menu->children[4]->id, kWindowMenuId);
    EXPECT_EQ(menu->children[5]->id, kHelpMenuId);
    EXPECT_TRUE(menu->children[5]->children.empty());
    // Positions count the items with empty text too: in the first submenu About is 0 and Quit is
    // 7, and in Edit Undo is 0 and Redo is 1.
    ASSERT_TRUE(menu->children[0]->children[0]->about);
    EXPECT_EQ(menu->children[0]->children[0]->about->version, "0.1.5");
    // Quit is Primary+Q; Redo adds Shift.
    EXPECT_EQ(menu->children[0]->children[7]->accelerator,
              (platform::Accelerator{platform::modifier::Primary, "Q"}));
    EXPECT_EQ(menu->children[2]->children[1]->accelerator,
              (platform::Accelerator{platform::modifier::Primary | platform::modifier::Shift, "Z"}));
}

TEST(DefaultMenu, its_keys_leave_the_page_its_find_key_and_full_screen_is_f11) {
    std::vector<ItemPtr> made;
    build_default_menu("Orvane", "0.1.5", &made);
    std::map<Predefined, std::optional<platform::Accelerator>> keys;
    // Items of one predefined kind share a slot and the last one made wins, so a kind that occurs
    // twice is looked at once.
    for (const auto& item : made) {
        if (item->kind == ItemKind::Predefined)
            keys[item->predefined] = item->accelerator;
    }
    using namespace platform::modifier;
    EXPECT_EQ(keys[Predefined::Fullscreen], (platform::Accelerator{0, "F11"}));
    EXPECT_EQ(keys[Predefined::Hide], (platform::Accelerator{Primary, "H"}));
    EXPECT_EQ(keys[Predefined::HideOthers], std::nullopt) << "it does nothing here, so it takes no key";
    for (const auto& [which, key] : keys) {
        if (key) {
            // The key is compared without its modifiers, so F is ruled out in every combination.
            // F11 is a key name of its own and passes.
            EXPECT_NE(key->key, "F") << static_cast<int>(which) << " takes the page's Find key";
        }
    }
}

TEST(MenuText, ampersands_mark_access_keys_and_double_ones_show) {
    // Pairs are read from the left: in "&&&A" the first two give one shown ampersand and the third
    // marks A, which leaves "&A". A lone ampersand at the end marks nothing and is dropped.
    const std::pair<const char*, const char*> cases[] = {{"C&lose Window", "Close Window"},
                                                         {"Fish && Chips", "Fish & Chips"},
                                                         {"&&&A", "&A"},
                                                         {"End&", "End"},
                                                         {"plain", "plain"}};
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(shown_text(stored), shown) << stored;
}

TEST(MenuAccelerator, parses_modifiers_and_keys_and_names_what_is_wrong) {
    using namespace platform::modifier;
    // Names are matched without regard to case and the key comes back in one spelling, "z" as "Z"
    // and "pagedown" as "PageDown", so that equal accelerators compare equal. In "Shift++" the
    // first plus separates and the second is the key.
    EXPECT_EQ(parse_accelerator("CmdOrCtrl+Shift+z"), (platform::Accelerator{Primary | Shift, "Z"}));
    EXPECT_EQ(parse_accelerator("Alt+F12"), (platform::Accelerator{Alt, "F12"}));
    EXPECT_EQ(parse_accelerator("ctrl+pagedown"), (platform::Accelerator{Control, "PageDown"}));
    EXPECT_EQ(parse_accelerator("Shift++"), (platform::Accelerator{Shift, "+"}));
    // In turn: an unknown modifier, a function key that does not exist, no key after the separator
    // and an unknown key name.
    for (const char* bad : {"Hyper+A", "Ctrl+F99", "Ctrl+", "Ctrl+Banana"})
        EXPECT_FALSE(parse_accelerator(bad)) << bad;
}

namespace {

// A command left out of this list would be answered by the grant and not by the plugin, so a test
// that calls a new command must add it here first.
struct MenuCommands : PluginShell {
    MenuCommands()
        : PluginShell("menu",
                      grant_commands("menu", "new append prepend insert remove remove_at items get popup "
                                             "create_default set_as_app_menu set_as_window_menu text "
                                             "set_text is_enabled set_enabled set_accelerator "
                                             "is_checked set_checked set_icon")) {}

    // The answer is an array with the resource id at 0 and the item's id at 1. Everything made
    // this way shares channel 1, so a test that counts clicks has to call `new` itself with a
    // channel of its own.
    json made(const std::string& kind, json options) {
        auto answer =
            call("new", {{"kind", kind}, {"options", std::move(options)}, {"handler", "__CHANNEL__:1"}});
        EXPECT_TRUE(answer.ok()) << answer.response.body;
        return answer.json_body();
    }
};

// What the entry shown as `text` reports when clicked, searched depth first; empty when
// none shows it.
std::string entry_id(const std::vector<platform::MenuEntry>& entries, std::string_view text) {
    // The match is on the text as shown, so "Close Window" is found and "C&lose Window" is not.
    // When two entries show the same text, the first in depth-first order wins.
    for (const auto& entry : entries) {
        if (entry.text == text)
            return entry.id;
        if (auto below = entry_id(entry.children, text); !below.empty())
            return below;
    }
    return "";
}

} // namespace

TEST_F(MenuCommands, the_shell_starts_with_the_default_menu_bar) {
    const auto& bar = native().menu_bar();
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->size(), 6u);
    EXPECT_EQ((*bar)[1].text, "File");
    // The stored title is "C&lose Window"; the access-key mark is gone by the time the window has
    // the entry.
    EXPECT_EQ((*bar)[1].children[0].text, "Close Window");
}

TEST_F(MenuCommands, is_checked_on_a_plain_item_is_an_invalid_resource) {
    auto plain = made("MenuItem", {{"text", "Plain"}});
    // The id exists but belongs to an item without a check mark, and the page gets the same text
    // as for an id that was never given out.
    auto answer = call("is_checked", {{"rid", plain[0]}});
    EXPECT_EQ(answer.json_body(), json("The resource id " + plain[0].dump() + " is invalid."));
    auto check = made("Check", {{"text", "C"}, {"checked", true}});
    EXPECT_EQ(call("is_checked", {{"rid", check[0]}}).json_body(), json(true));
}

TEST_F(MenuCommands, item_payloads_are_recognised_by_shape_or_refused) {
    auto menu = made("Menu", json::object());
    // The keys present decide the kind: `item` makes a predefined item, `checked` a check item,
    // `items` a submenu, and `text` alone a plain one.
    auto ok =
        call("append",
             {{"rid", menu[0]},
              {"kind", "Menu"},
              {"items", json::array({json{{"item", "Copy"}}, json{{"text", "T"}, {"checked", false}},
                                     json{{"text", "S"}, {"items", json::array()}}, json{{"text", "P"}}})}});
    ASSERT_TRUE(ok.ok()) << ok.response.body;
    // `items` lists one array per child, and the kind is its third element.
    auto items = call("items", {{"rid", menu[0]}, {"kind", "Menu"}}).json_body();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0][2], "Predefined");
    EXPECT_EQ(items[1][2], "Check");
    EXPECT_EQ(items[2][2], "Submenu");
    EXPECT_EQ(items[3][2], "MenuItem");

    auto bad = call("append", {{"rid", menu[0]}, {"kind", "Menu"}, {"items", json::array({42})}});
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.response.body.find("data did not match any variant of untagged enum MenuItemPayloadKind"),
              std::string::npos)
        << bad.response.body;
    // A shape whose fields do not read gives way to the next one; nothing fitting at all
    // is the untagged text.
    struct Fallback {
        json payload;
        const char* kind;
    };
    // The order of trying shows in the results. "checked": "yes" is no boolean, so the check shape
    // fails and the text alone still makes a plain item, or a submenu when `items` is there. With
    // the icon "Home" the icon shape wins over the submenu although `items` is present. A numeric
    // `text` fits no shape at all.
    for (const auto& [payload, kind] :
         {Fallback{{{"text", "C"}, {"checked", "yes"}}, "MenuItem"},
          Fallback{{{"text", "S"}, {"checked", "yes"}, {"items", json::array()}}, "Submenu"},
          // A submenu's icon is read too, so only the plain shape is left.
          Fallback{{{"text", "I"}, {"icon", "NoSuchIcon"}, {"items", json::array()}}, "MenuItem"},
          Fallback{{{"text", "I"}, {"icon", "Home"}, {"items", json::array()}}, "Icon"},
          Fallback{{{"text", 3}}, nullptr}}) {
        // A fresh menu for each payload keeps the new item at index 0.
        auto fresh = made("Menu", json::object());
        auto answer =
            call("append", {{"rid", fresh[0]}, {"kind", "Menu"}, {"items", json::array({payload})}});
        if (!kind) {
            EXPECT_NE(answer.response.body.find(
                          "data did not match any variant of untagged enum MenuItemPayloadKind"),
                      std::string::npos)
                << payload << " " << answer.response.body;
            continue;
        }
        ASSERT_TRUE(answer.ok()) << payload << " " << answer.response.body;
        auto listed = call("items", {{"rid", fresh[0]}, {"kind", "Menu"}}).json_body();
        EXPECT_EQ(listed.at(0).at(2), std::string(kind)) << payload;
    }
    // The root menu has no text, so its kind is refused even though the resource id is good.
    auto text_of_menu = call("set_text", {{"rid", menu[0]}, {"kind", "Menu"}, {"text", "x"}});
    EXPECT_EQ(text_of_menu.json_body(), json("unexpected menu item kind"));
}

TEST_F(MenuCommands, activating_an_item_of_the_app_menu_reaches_its_channel_and_toggles_checks) {
    auto menu = made("Menu", json::object());
    auto answer = call(
        "new",
        {{"kind", "Check"}, {"options", {{"id", "flag"}, {"text", "Flag"}}}, {"handler", "__CHANNEL__:77"}});
    ASSERT_TRUE(answer.ok()) << answer.response.body;
    auto check = answer.json_body();
    // An array of resource id and kind puts an existing item in place instead of making a new one,
    // so the check item in the submenu is the very object that `check` names.
    auto sub =
        made("Submenu", {{"text", "Tools"}, {"items", json::array({json::array({check[0], "Check"})})}});
    ASSERT_TRUE(
        call("append",
             {{"rid", menu[0]}, {"kind", "Menu"}, {"items", json::array({json::array({sub[0], "Submenu"})})}})
            .ok());
    // The answer is the menu that was replaced, which is how a page can get hold of the default
    // one.
    auto previous = call("set_as_app_menu", {{"rid", menu[0]}}).json_body();
    EXPECT_TRUE(previous.is_array()) << previous; // the default menu
    auto& window = native();
    ASSERT_TRUE(window.menu_bar());
    EXPECT_EQ((*window.menu_bar())[0].text, "Tools");
    auto* webview = static_cast<platform::headless::HeadlessWebView*>(
        webview_table(app).native(window_table(app).webviews_of("main").front()));
    // Scripts may have run in the page before the click, so their number is noted and a new one
    // must follow.
    const size_t before = webview->evaluated_scripts().size();
    ASSERT_TRUE(window.activate_menu_item(entry_id(*window.menu_bar(), "Flag")));
    // The item was made without `checked` and so starts unchecked; one click turns it on, and the
    // state is read back through the same resource id the page has held since `new`.
    EXPECT_EQ(call("is_checked", {{"rid", check[0]}}).json_body(), json(true));
    ASSERT_GT(webview->evaluated_scripts().size(), before);
    EXPECT_NE(webview->evaluated_scripts().back().find("\"flag\""), std::string::npos);
}

TEST_F(MenuCommands, standard_items_act_on_the_window_and_its_web_view) {
    auto& window = native();
    auto* webview = static_cast<platform::headless::HeadlessWebView*>(
        webview_table(app).native(window_table(app).webviews_of("main").front()));
    // This refers into the bar the window shows now, so it must be read before another menu
    // replaces that bar. The item with empty text after Redo counts as position 2, which puts Copy
    // at 4 and Paste at 5.
    const auto& edit = (*window.menu_bar())[2].children;
    ASSERT_TRUE(window.activate_menu_item(edit[4].id)); // Copy
    ASSERT_TRUE(window.activate_menu_item(edit[5].id)); // Paste
    EXPECT_EQ(webview->editing_commands(),
              (std::vector{platform::EditingCommand::Copy, platform::EditingCommand::Paste}));
    const auto& view = (*window.menu_bar())[3].children;
    ASSERT_TRUE(window.activate_menu_item(view[0].id));
    EXPECT_TRUE(window.is_fullscreen());
}

TEST_F(MenuCommands, a_menu_cannot_hold_itself_directly_or_through_its_submenus) {
    auto menu = made("Menu", json::object());
    auto a = made("Submenu", {{"text", "A"}});
    auto b = made("Submenu", {{"text", "B"}});
    auto append = [&](const json& parent, const json& child) {
        return call("append", {{"rid", parent[0]},
                               {"kind", "Submenu"},
                               {"items", json::array({json::array({child[0], "Submenu"})})}});
    };
    // First the direct case, then the ring: once `a` holds `b`, putting `a` into `b` would give a,
    // b, a without end. A walk over such a menu would not finish, and the shared pointers would
    // keep each other alive.
    EXPECT_EQ(append(a, a).json_body(), json("menu error: a menu cannot hold itself"));
    ASSERT_TRUE(append(a, b).ok());
    EXPECT_EQ(append(b, a).json_body(), json("menu error: a menu cannot hold itself"));
    ASSERT_TRUE(
        call("append",
             {{"rid", menu[0]}, {"kind", "Menu"}, {"items", json::array({json::array({a[0], "Submenu"})})}})
            .ok());
    // The refused calls must leave the graph whole, so the menu that now holds `a` and `b` can
    // still be drawn.
    EXPECT_TRUE(call("set_as_app_menu", {{"rid", menu[0]}}).ok());
    EXPECT_FALSE(native().activate_menu_item("no such id"));
}

TEST_F(MenuCommands, a_popup_lands_where_asked_in_either_unit_and_closing_its_menu_takes_it_off_the_screen) {
    auto menu = made("Menu", {{"items", json::array({json{{"text", "One"}}})}});
    // The expected positions rest on this factor: the physical point 30, 40 divided by 2 is the
    // logical point 15, 20.
    ASSERT_EQ(native().scale_factor(), 2.0);
    struct Case {
        json at;
        std::optional<platform::LogicalPosition> shown;
    };
    const Case cases[] = {
        {{{"Logical", {{"x", 30}, {"y", 40}}}}, platform::LogicalPosition{30, 40}},
        {{{"Physical", {{"x", 30}, {"y", 40}}}}, platform::LogicalPosition{15, 20}},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        json args = {{"rid", menu[0]}, {"kind", "Menu"}};
        // For the last case the key is left out altogether instead of being sent as null, and the
        // popup then has no position.
        if (!c.at.is_null())
            args["at"] = c.at;
        auto answer = call("popup", args);
        ASSERT_TRUE(answer.ok()) << answer.response.body;
        ASSERT_TRUE(native().popup()) << c.at;
        EXPECT_EQ(native().popup()->position, c.shown) << c.at;
        EXPECT_EQ(native().popup()->entries.at(0).text, "One");
    }
    // An object that names neither unit is refused rather than taken for one of them.
    EXPECT_FALSE(call("popup", {{"rid", menu[0]}, {"kind", "Menu"}, {"at", {{"x", 1}}}}).ok());

    // Another menu's id going leaves the popup alone; the shown menu's id closes it.
    auto other = made("Menu", json::object());
    ASSERT_TRUE(resources::close_resource(app, "main", "main", other[0].get<uint32_t>()));
    // The popup is looked at after the platform's pending work has run. Without this the check
    // that it stays could pass merely because nothing had happened yet.
    shell.platform.drain();
    EXPECT_TRUE(native().popup());
    ASSERT_TRUE(resources::close_resource(app, "main", "main", menu[0].get<uint32_t>()));
    shell.platform.drain();
    EXPECT_FALSE(native().popup());
}

struct ShippedTrayGrant : PluginShell {
    ShippedTrayGrant() : PluginShell("tray", nullptr) {}
};

TEST_F(ShippedTrayGrant, tray_calls_are_granted_but_no_plugin_handles_them) {
    // The error text tells the two stages apart: the grant lets the call through and the search
    // for the plugin then fails. A refused call would speak of the ACL instead.
    for (const char* command : {"new", "set_icon", "set_visible"}) {
        auto answer = call(command, {{"rid", 1}});
        EXPECT_FALSE(answer.ok()) << command;
        EXPECT_EQ(answer.json_body(), json("plugin tray not found")) << command;
    }
}

TEST_F(MenuCommands, about_items_show_the_panel_with_their_metadata_or_the_package_information) {
    auto& window = native();
    const auto& app_submenu = (*window.menu_bar())[0].children;
    ASSERT_TRUE(window.activate_menu_item(app_submenu[0].id)); // About Orvane
    ASSERT_TRUE(window.about_panel());
    EXPECT_EQ(window.about_panel()->name, "Orvane");
    EXPECT_EQ(window.about_panel()->version, "0.1.5");

    // This item leaves out the name and sets its own version, so the panel must fill the first
    // from the package and keep 9.9 for the second. The icon's four bytes are the one RGBA pixel
    // that its width and height ask for.
    auto menu = made(
        "Menu",
        {{"items",
          json::array({json{{"item",
                             {{"About",
                               {{"version", "9.9"},
                                {"authors", {"Ada", "Grace"}},
                                {"website", "https://example.com/"},
                                {"icon", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}}}}}}}})}});
    ASSERT_TRUE(call("set_as_app_menu", {{"rid", menu[0]}}).ok());
    // The About item is a direct child of the menu, so it is the bar's first entry and not inside
    // a submenu.
    ASSERT_TRUE(window.activate_menu_item((*window.menu_bar())[0].id));
    const auto& panel = *window.about_panel();
    EXPECT_EQ(panel.name, "Orvane");
    EXPECT_EQ(panel.version, "9.9");
    EXPECT_EQ(panel.authors, (std::vector<std::string>{"Ada", "Grace"}));
    EXPECT_EQ(panel.website, "https://example.com/");
    ASSERT_TRUE(panel.icon);
    EXPECT_EQ(panel.icon->width, 1u);

    for (const json& bad : {json{{"authors", "Ada"}}, json{{"comments", 3}}}) {
        auto answer = call("new", {{"kind", "Predefined"}, {"options", {{"item", {{"About", bad}}}}}});
        EXPECT_FALSE(answer.ok()) << bad;
    }
}

namespace {

// A submenu holding `below` `copies` times over, and so on `levels` deep: a few objects
// that reach copies^levels paths.
ItemPtr shared_levels(int levels, int copies) {
    // One level is a single empty submenu, and each further level wraps the one before. Drawn out,
    // n levels of two copies show 2^n - 1 entries, since every shared object counts once for each
    // place it appears in: 9 levels give 511 and 10 give 1023.
    ItemPtr level = make_item(ItemKind::Submenu, "L0");
    for (int i = 1; i < levels; ++i) {
        ItemPtr next = make_item(ItemKind::Submenu, "L" + std::to_string(i));
        for (int c = 0; c < copies; ++c)
            next->children.push_back(level);
        level = next;
    }
    return level;
}

// The children are shared and not cloned, so the same pointer may be passed several times and one
// object then stands in several places.
ItemPtr menu_of(std::vector<ItemPtr> children) {
    ItemPtr menu = make_item(ItemKind::Menu);
    menu->children = std::move(children);
    return menu;
}

// What the drawing limit counts is the length of the pixel buffer, so the stated size of 1 by 1
// stays the same whatever `bytes` is.
ItemPtr item_with_icon(size_t bytes) {
    ItemPtr item = make_item(ItemKind::Icon, "I");
    item->icon = MenuIcon{platform::RgbaImage{std::vector<uint8_t>(bytes), 1, 1}, std::nullopt};
    return item;
}

// `menu`'s drawing error, empty when it draws.
std::string draw_error(const ItemPtr& menu) {
    // Success maps to the empty string, which lets the table below hold one expected text per row
    // whether the menu draws or not.
    auto drawn = render_menu(*menu);
    return drawn ? "" : drawn.error().message;
}

} // namespace

TEST(MenuDrawing, a_bar_or_popup_past_its_entries_depth_or_bytes_is_refused_after_bounded_work) {
    const std::string entries = "menu error: a menu bar or popup may show at most 1000 entries";
    const std::string depth = "menu error: menus may nest at most 16 levels deep";
    const std::string text = "menu error: a menu bar or popup may show at most 65536 bytes of text";
    const std::string icons = "menu error: a menu bar or popup may show at most 4194304 bytes of icons";
    struct Case {
        const char* what;
        ItemPtr menu;
        std::string error;
    };
    // The limits themselves are allowed: 16 levels pass, and two icons of 2,097,152 bytes make
    // exactly 4,194,304. The 40-deep menu reports its depth because going down first meets the
    // 17th level long before 1000 entries are counted. The 40^16 menu stays within the depth, so
    // the entry count has to stop it; a walk that counted everything before judging would never
    // end. A title and an id count as text alike, and 70,000 bytes of either exceed 65,536.
    const Case cases[] = {
        {"16 levels of submenus", menu_of({shared_levels(16, 1)}), ""},
        {"17 levels", menu_of({shared_levels(17, 1)}), depth},
        {"an empty submenu on the 16th level", menu_of({shared_levels(15, 1), make_item(ItemKind::Submenu)}),
         ""},
        {"511 entries through shared submenus", menu_of({shared_levels(9, 2)}), ""},
        {"1023 entries through shared submenus", menu_of({shared_levels(10, 2)}), entries},
        {"2^40 paths, 40 deep", menu_of({shared_levels(40, 2)}), depth},
        {"40^16 paths within the depth", menu_of({shared_levels(16, 40)}), entries},
        {"100,000 children of one menu",
         menu_of(std::vector<ItemPtr>(100'000, make_item(ItemKind::MenuItem))), entries},
        {"a long title", menu_of({make_item(ItemKind::MenuItem, std::string(70'000, 'x'))}), text},
        {"a long id", menu_of({make_item(ItemKind::MenuItem, "x", std::string(70'000, 'i'))}), text},
        {"4 MiB of icons", menu_of({item_with_icon(2 << 20), item_with_icon(2 << 20)}), ""},
        {"one byte more", menu_of({item_with_icon(2 << 20), item_with_icon((2 << 20) + 1)}), icons},
    };
    for (const auto& c : cases)
        EXPECT_EQ(draw_error(c.menu), c.error) << c.what;
}

TEST(MenuRelease, a_chain_of_submenus_deeper_than_the_stack_allows_is_released) {
    // Released one call per level, 200,000 levels overflow an 8 MiB stack.
    ItemPtr top = make_item(ItemKind::Submenu);
    ItemPtr bottom = top;
    // The chain is built by a loop from the top down, so that building it needs no deep stack
    // either and release is what the test is about.
    for (int i = 0; i < 300'000; ++i) {
        ItemPtr next = make_item(ItemKind::Submenu);
        bottom->children.push_back(next);
        bottom = next;
    }
    // A weak pointer watches the deepest item without keeping it alive.
    std::weak_ptr<MenuItem> last = bottom;
    // `bottom` has to go first: it owns the deepest item, which would otherwise outlive the chain
    // and make the last check fail.
    bottom.reset();
    top.reset();
    EXPECT_TRUE(last.expired());
}

namespace {

// `parent` gets `child`, twice.
json twice(const json& child) {
    return json::array({json::array({child[0], "Submenu"}), json::array({child[0], "Submenu"})});
}

} // namespace

TEST_F(MenuCommands, forty_levels_of_shared_submenus_are_built_at_once_and_refused_when_drawn) {
    auto level = made("Submenu", {{"text", "L0"}});
    // `level` moves up with the loop, so the lowest submenu is kept aside for the ring tried
    // further down.
    const json bottom = level;
    // Every append doubles the paths, about 10^12 of them after 40 rounds, while only 41 submenus
    // exist. The check for a menu inside itself must therefore visit each object once; following
    // each path would keep the test from ever finishing.
    for (int i = 1; i <= 40; ++i) {
        auto next = made("Submenu", {{"text", "L" + std::to_string(i)}});
        auto answer = call("append", {{"rid", next[0]}, {"kind", "Submenu"}, {"items", twice(level)}});
        ASSERT_TRUE(answer.ok()) << i << ": " << answer.response.body;
        level = next;
    }
    // The same walk guards `new` with "items", and still finds a menu below itself.
    auto top = made("Submenu", {{"text", "Top"}, {"items", twice(level)}});
    EXPECT_EQ(call("append", {{"rid", bottom[0]}, {"kind", "Submenu"}, {"items", twice(top)}}).json_body(),
              json("menu error: a menu cannot hold itself"));
    // Making this menu succeeds although it can't be shown. The depth limit is applied when a menu
    // is drawn, not when it is put together.
    auto menu = made("Menu", {{"items", twice(top)}});

    const std::string refused = "menu error: menus may nest at most 16 levels deep";
    // The bar of the application, the bar of a window and the popup all go through the same limits
    // and give the same text.
    EXPECT_EQ(call("set_as_app_menu", {{"rid", menu[0]}}).json_body(), json(refused));
    EXPECT_EQ(call("set_as_window_menu", {{"rid", menu[0]}}).json_body(), json(refused));
    EXPECT_EQ(call("popup", {{"rid", menu[0]}, {"kind", "Menu"}}).json_body(), json(refused));
    EXPECT_EQ(native().popups_shown(), 0);
    ASSERT_TRUE(native().menu_bar());
    EXPECT_EQ((*native().menu_bar())[1].text, "File") << "the default menu bar stays";

    // Growing the menu the bar shows past the limits is undone and refused.
    auto small = made("Menu", {{"items", json::array({json{{"id", "keep"}, {"text", "Keep"}}})}});
    ASSERT_TRUE(call("set_as_app_menu", {{"rid", small[0]}}).ok());
    // Asked anew at each use, since the point is how many items are left after a refused change.
    auto items = [&] { return call("items", {{"rid", small[0]}, {"kind", "Menu"}}).json_body().size(); };
    EXPECT_EQ(
        call("append", {{"rid", small[0]},
                        {"kind", "Menu"},
                        {"items", json::array({json{{"text", "New"}}, json::array({top[0], "Submenu"})})}})
            .json_body(),
        json(refused));
    // "New" alone would have fitted, but it came in the same call as the submenu that is too deep,
    // so neither may stay.
    EXPECT_EQ(items(), 1u);
    auto keep = call("get", {{"rid", small[0]}, {"kind", "Menu"}, {"id", "keep"}}).json_body();
    // Changing a title is held to the limits as well, because the item stands in the bar on show.
    // The old text must be back both in the item and in the drawn bar.
    EXPECT_EQ(call("set_text", {{"rid", keep[0]}, {"kind", "MenuItem"}, {"text", std::string(70'000, 'x')}})
                  .json_body(),
              json("menu error: a menu bar or popup may show at most 65536 bytes of text"));
    EXPECT_EQ(call("text", {{"rid", keep[0]}, {"kind", "MenuItem"}}).json_body(), json("Keep"));
    EXPECT_EQ((*native().menu_bar()).at(0).text, "Keep");
    // Bars are kept within the limits as their menus change only where they are drawn.
    EXPECT_EQ(call("set_as_window_menu", {{"rid", small[0]}, {"window", "nowhere"}}).json_body(),
              json("menu error: window not found"));
}

TEST_F(MenuCommands, an_item_is_found_at_its_click_though_its_menu_grew_forty_shared_levels_since_shown) {
    auto check = made("Check", {{"id", "flag"}, {"text", "Flag"}});
    auto menu = made("Menu", {{"items", json::array({json::array({check[0], "Check"})})}});
    // The popup is drawn while the menu holds just the check item, so it stays well within the
    // limits and its entries do not include what is inserted later.
    ASSERT_TRUE(call("popup", {{"rid", menu[0]}, {"kind", "Menu"}}).ok());
    auto level = made("Submenu", {{"text", "L0"}});
    for (int i = 1; i <= 40; ++i)
        level = made("Submenu", {{"text", "L" + std::to_string(i)}, {"items", twice(level)}});
    // Searched before the item that was clicked.
    ASSERT_TRUE(call("insert", {{"rid", menu[0]},
                                {"kind", "Menu"},
                                {"position", 0},
                                {"items", json::array({json::array({level[0], "Submenu"})})}})
                    .ok());
    // The click comes from the entries drawn earlier, but the item is looked for in the menu as it
    // is now, where the shared levels stand at position 0. A search along every path would have
    // some 2^40 of them to go through before it reached the check item.
    ASSERT_TRUE(native().activate_menu_item(entry_id(native().popup()->entries, "Flag")));
    EXPECT_EQ(call("is_checked", {{"rid", check[0]}}).json_body(), json(true));
}

namespace {

// How many messages page callback `callback` received, and the last of them.
struct Heard {
    size_t count = 0;
    std::string last; // the message's JSON text
};

Heard heard_on(TestShell& shell, uint32_t callback) {
    const std::string scripts = shell.page_scripts();
    // The comma after the number closes it off, so callback 400 does not match a call to 4003.
    const std::string call = "runCallback(" + std::to_string(callback) + ", { message: ";
    Heard heard;
    for (size_t at = scripts.find(call); at != std::string::npos; at = scripts.find(call, at + 1)) {
        ++heard.count;
        const size_t start = at + call.size();
        // The text between the opening of the message and ", index:" is taken as it stands, quotes
        // included: a call with message "x" gives the three characters "x" with its quotes.
        // Comparisons must therefore use JSON text.
        heard.last = scripts.substr(start, scripts.find(", index:", start) - start);
    }
    return heard;
}

// The id is 64 bits wide so that values beyond 32 bits are printed whole, just as the page sent
// them.
std::string invalid(uint64_t rid) {
    return "The resource id " + std::to_string(rid) + " is invalid.";
}

} // namespace

TEST_F(MenuCommands, an_item_that_reads_as_its_shape_fails_with_the_text_of_what_failed_in_making_it) {
    auto plain = made("MenuItem", {{"text", "Plain"}});
    const uint64_t rid = plain[0].get<uint64_t>();
    // If the plain item were 7, this would be 4294967303, whose low 32 bits are 7 again. An id cut
    // to 32 bits would reach that item instead of being refused.
    const uint64_t past = rid + (uint64_t{1} << 32); // would wrap onto the plain item
    const std::string bad_key = "menu error: invalid accelerator `Ctrl+Banana`: unknown key `Banana`";
    struct Case {
        const char* what;
        json element;
        std::string error;
    };
    // What separates these from payloads that fall back to another shape is the stage of the
    // failure. {"text": "I", "icon": rid} reads well as an icon item, because a number is a valid
    // way to name an image, and fails only when the id is looked up; by then the shape is settled,
    // and the error must come out instead of a plain item named "I". An unknown icon name, by
    // contrast, fails in the reading and lets the next shape try.
    const Case cases[] = {
        {"an item held as another kind", json::array({rid, "Check"}), invalid(rid)},
        {"an id past 2^32 - 1", json::array({past, "MenuItem"}), invalid(past)},
        {"an icon that is no image", {{"text", "I"}, {"icon", rid}}, invalid(rid)},
        {"an icon past 2^32 - 1", {{"text", "I"}, {"icon", past}}, invalid(past)},
        {"a plain item's accelerator", {{"text", "A"}, {"accelerator", "Ctrl+Banana"}}, bad_key},
        {"a check item's accelerator",
         {{"text", "C"}, {"checked", true}, {"accelerator", "Ctrl+Banana"}},
         bad_key},
        {"an icon item's accelerator",
         {{"text", "I"}, {"icon", "Home"}, {"accelerator", "Ctrl+Banana"}},
         bad_key},
        {"an item of a submenu",
         {{"text", "S"}, {"items", json::array({json::array({rid, "Check"})})}},
         invalid(rid)},
        {"an About panel's icon", {{"item", {{"About", {{"icon", rid}}}}}}, invalid(rid)},
    };
    for (const auto& c : cases) {
        auto menu = made("Menu", json::object());
        // An item that would go in comes first: none does.
        auto appended = call("append", {{"rid", menu[0]},
                                        {"kind", "Menu"},
                                        {"items", json::array({json{{"text", "Before"}}, c.element})}});
        EXPECT_EQ(appended.json_body(), json(c.error)) << c.what;
        EXPECT_EQ(call("items", {{"rid", menu[0]}, {"kind", "Menu"}}).json_body(), json::array()) << c.what;
        // The same element nested in the options of `new` must give the same text, without mention
        // of the outer menu.
        auto nested = call("new", {{"kind", "Menu"},
                                   {"options", {{"items", json::array({c.element})}}},
                                   {"handler", "__CHANNEL__:1"}});
        EXPECT_EQ(nested.json_body(), json(c.error)) << c.what;
    }

    // `new`'s own options and `set_icon` fail alike.
    struct NewCase {
        const char* kind;
        json options;
        std::string error;
    };
    // An accelerator's error names the part that failed, the modifier here and the key in
    // `bad_key`, after quoting the whole string.
    const NewCase made_cases[] = {
        {"MenuItem", {{"text", "A"}, {"accelerator", "Ctrl+Banana"}}, bad_key},
        {"Check",
         {{"text", "C"}, {"accelerator", "Hyper+A"}},
         "menu error: invalid accelerator `Hyper+A`: unknown modifier `Hyper`"},
        {"Icon", {{"text", "I"}, {"icon", rid}}, invalid(rid)},
        {"Submenu", {{"text", "S"}, {"icon", past}}, invalid(past)},
    };
    for (const auto& c : made_cases) {
        auto answer = call("new", {{"kind", c.kind}, {"options", c.options}, {"handler", "__CHANNEL__:1"}});
        EXPECT_EQ(answer.json_body(), json(c.error)) << c.kind << " " << c.options;
    }
    auto icon = made("Icon", {{"text", "I"}, {"icon", "Home"}});
    // The two failures differ in kind: a number reads as a resource id and fails in the lookup,
    // since that item is no image, while `true` can't be read as an icon and is reported as a bad
    // argument.
    EXPECT_EQ(call("set_icon", {{"rid", icon[0]}, {"icon", rid}}).json_body(), json(invalid(rid)));
    EXPECT_EQ(
        call("set_icon", {{"rid", icon[0]}, {"icon", true}}).json_body(),
        json("invalid args `icon` for command `set_icon`: data did not match any variant of untagged enum "
             "Icon"));
    auto menu = made("Menu", {{"items", json::array({json::array({plain[0], "MenuItem"})})}});
    EXPECT_EQ(call("remove", {{"rid", menu[0]}, {"kind", "Menu"}, {"item", json::array({past, "MenuItem"})}})
                  .json_body(),
              json(invalid(past)));
    // Had the large id been cut to 32 bits, it would have matched the plain item and removed it;
    // the count shows that it is still there.
    EXPECT_EQ(call("items", {{"rid", menu[0]}, {"kind", "Menu"}}).json_body().size(), 1u);
}

TEST_F(MenuCommands, new_needs_a_handler) {
    // The other arguments are in order, so the missing handler is what stops the call.
    EXPECT_EQ(call("new", {{"kind", "MenuItem"}, {"options", {{"text", "A"}}}}).json_body(),
              json("invalid args `handler` for command `new`: command new missing required key handler"));
}

TEST_F(MenuCommands, a_change_to_the_menu_that_fails_leaves_its_items_the_bar_and_the_channels_as_they_were) {
    // Made without the helper so that "x" has channel 4001 to itself and its clicks can be
    // counted.
    auto x = call("new", {{"kind", "MenuItem"},
                          {"options", {{"id", "x"}, {"text", "X"}}},
                          {"handler", "__CHANNEL__:4001"}})
                 .json_body();
    auto menu = made("Menu", {{"items", json::array({json::array({x[0], "MenuItem"})})}});
    // The menu has to be the bar on show, or the last failing case would have nothing to be drawn
    // into and its long title would be accepted.
    ASSERT_TRUE(call("set_as_app_menu", {{"rid", menu[0]}}).ok());
    auto plain = made("MenuItem", {{"text", "Plain"}});
    // Each call first gives "x" another channel, then fails: in reading, in making, in
    // inserting or in drawing.
    const json failing[] = {json(42), json::array({plain[0], "Check"}),
                            json{{"text", "A"}, {"accelerator", "Ctrl+Banana"}},
                            json::array({menu[0], "Menu"}), json{{"text", std::string(70'000, 't')}}};
    // 42 can't be read; a plain item held as a check item and the bad accelerator fail in the
    // making; a root menu can't be inserted as an item; and 70,000 bytes of title fail in the
    // drawing. The later the failure, the more there is to undo.
    for (const auto& last : failing) {
        // The new item takes the id "x" as well, which would point that id at channel 4002. If
        // this were left in place after the failure, the old item's clicks would go to the wrong
        // callback.
        const json items =
            json::array({json{{"id", "x"}, {"text", "Again"}, {"handler", "__CHANNEL__:4002"}}, last});
        EXPECT_FALSE(call("append", {{"rid", menu[0]}, {"kind", "Menu"}, {"items", items}}).ok()) << last;
        EXPECT_FALSE(
            call("insert", {{"rid", menu[0]}, {"kind", "Menu"}, {"position", 0}, {"items", items}}).ok())
            << last;
    }
    EXPECT_EQ(call("items", {{"rid", menu[0]}, {"kind", "Menu"}}).json_body().size(), 1u);
    ASSERT_EQ(native().menu_bar()->size(), 1u);
    // The click proves the channel and not just the item list: 4001 hears it once and 4002 hears
    // nothing.
    ASSERT_TRUE(native().activate_menu_item(entry_id(*native().menu_bar(), "X")));
    EXPECT_EQ(heard_on(shell, 4001).count, 1u);
    EXPECT_EQ(heard_on(shell, 4002).count, 0u);
}

TEST_F(MenuCommands, a_page_item_named_like_a_default_item_hears_its_own_clicks_only) {
    // The id of the default menu's Copy, as a page can learn it.
    auto placeholder = made("Menu", json::object());
    // Setting an empty menu is done for the sake of the answer, which hands over the default menu.
    // Its third child is Edit, and the fifth item in there is Copy.
    auto default_menu = call("set_as_app_menu", {{"rid", placeholder[0]}}).json_body();
    auto edit = call("items", {{"rid", default_menu[0]}, {"kind", "Menu"}}).json_body().at(2);
    auto copy = call("items", {{"rid", edit[0]}, {"kind", "Submenu"}}).json_body().at(4);
    ASSERT_EQ(copy[2], "Predefined");
    const std::string copy_id = copy[1];

    auto mine = call("new", {{"kind", "MenuItem"},
                             {"options", {{"id", copy_id}, {"text", "Mine"}}},
                             {"handler", "__CHANNEL__:4003"}})
                    .json_body();
    // An id already used by a default item is accepted as asked and not changed, so two items now
    // share it.
    ASSERT_EQ(mine[1], copy_id);
    // The default bar returns without the page's item in it. A click on Copy must then run the
    // editing command and leave channel 4003 silent, though the ids are equal.
    ASSERT_TRUE(call("set_as_app_menu", {{"rid", default_menu[0]}}).ok());
    auto& window = native();
    auto* webview = static_cast<platform::headless::HeadlessWebView*>(
        webview_table(app).native(window_table(app).webviews_of("main").front()));
    ASSERT_TRUE(window.activate_menu_item(entry_id(*window.menu_bar(), "Copy")));
    EXPECT_EQ(heard_on(shell, 4003).count, 0u) << "the default Copy's click is not the page's";

    // Both in one bar, the default Edit first: each click reaches its own item.
    auto tools =
        made("Submenu", {{"text", "Tools"}, {"items", json::array({json::array({mine[0], "MenuItem"})})}});
    // Edit stands first on purpose: a search by id alone would meet the default Copy before the
    // page's item and send both clicks there.
    auto both = made(
        "Menu",
        {{"items", json::array({json::array({edit[0], "Submenu"}), json::array({tools[0], "Submenu"})})}});
    ASSERT_TRUE(call("set_as_app_menu", {{"rid", both[0]}}).ok());
    ASSERT_TRUE(window.activate_menu_item(entry_id(*window.menu_bar(), "Mine")));
    EXPECT_EQ(heard_on(shell, 4003).count, 1u);
    EXPECT_EQ(heard_on(shell, 4003).last, json(copy_id).dump()) << "the message is the item's id";
    // The one Copy is from the click made earlier on the default bar; the click on "Mine" must not
    // have added another.
    EXPECT_EQ(webview->editing_commands(), std::vector{platform::EditingCommand::Copy});
    ASSERT_TRUE(window.activate_menu_item(entry_id(*window.menu_bar(), "Copy")));
    EXPECT_EQ(heard_on(shell, 4003).count, 1u);
    EXPECT_EQ(webview->editing_commands(),
              (std::vector{platform::EditingCommand::Copy, platform::EditingCommand::Copy}));
}

// A page that makes and closes items with click channels, as a menu that is rebuilt on
// every change does, must not leave a channel per item behind while the page stays.
TEST_F(MenuCommands, channels_of_items_that_are_gone_are_dropped_while_live_ones_stay) {
    auto kept = call("new", {{"kind", "MenuItem"},
                             {"options", {{"id", "kept"}, {"text", "Kept"}}},
                             {"handler", "__CHANNEL__:1"}});
    ASSERT_TRUE(kept.ok()) << kept.response.body;
    const std::string label = window_table(app).webviews_of("main").front();
    // The page's resource table is used directly so that the loop can close each item as soon as
    // it is made.
    auto table = resources::resource_tables(app)->find_webview(label);
    ASSERT_TRUE(table);
    for (int i = 0; i < 1000; ++i) {
        // The channels run from 2 to 1001, so none of them is the kept item's channel 1.
        auto made = call("new", {{"kind", "MenuItem"},
                                 {"options", {{"text", "Gone"}}},
                                 {"handler", "__CHANNEL__:" + std::to_string(i + 2)}});
        ASSERT_TRUE(made.ok()) << made.response.body;
        ASSERT_TRUE(table->close(made.json_body()[0].get<uint32_t>()));
    }
    auto state = app.state<MenuState>();
    ASSERT_TRUE(state);
    // Dropping may lag behind the closing, so the check sets a bound and not an exact number. One
    // channel per item ever made would come to 1001.
    EXPECT_LE(state->channels.count_for(label), 64u);
    // The key holds where the id came from as well as the id, and "kept" was named by the page.
    // Clearing out the dead channels must not take this one along, as its item is still open.
    EXPECT_TRUE(state->channels.find(MenuKey{IdOrigin::Named, "kept"}));
}

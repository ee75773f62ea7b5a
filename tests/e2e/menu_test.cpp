// The application menu in the real window: its standard items act on the page and the
// window through real key presses and clicks at the X server, and a menu the page builds
// reports its items' activations over the page's channel.

#include "../common/command_grants.h"
#include "app_harness.h"
#include "exit_probe.h"
#include "keyboard.h"
#include "pointer.h"
#include "widgets.h"

#include "app/plugin.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

namespace orvane::e2e {
namespace {

using nlohmann::json;

// Looks the bar up afresh on each call and holds no reference to it: a page can replace the bar
// with `set_as_app_menu`, which would leave a stored pointer dangling. Answers null when no
// ordinary window holds a bar, so callers test the result before taking a child from it.
GtkWidget* menu_bar() {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* t = toplevels; t && !found; t = t->next) {
        // Open menus sit in toplevels of their own, of type GTK_WINDOW_POPUP. Passing over those
        // keeps the search inside real windows.
        if (gtk_window_get_window_type(GTK_WINDOW(t->data)) == GTK_WINDOW_TOPLEVEL)
            found = find_widget(GTK_WIDGET(t->data), GTK_TYPE_MENU_BAR);
    }
    // GTK hands over the list but not the windows in it, so only the list's nodes are freed.
    g_list_free(toplevels);
    return found;
}

// The centre of a shown widget on the screen; none while it is not drawn.
std::optional<platform::PhysicalPosition> screen_centre(GtkWidget* widget) {
    // A mapped widget is also realized, so past this check its GdkWindow exists and can be asked
    // for its origin.
    if (!widget || !gtk_widget_get_mapped(widget))
        return std::nullopt;
    // A menu item draws in its parent's GdkWindow, and its allocation is measured from that
    // window's origin. Both therefore have to be added: an origin of 100, 50 and an allocation at
    // 40, 0 sized 60 by 24 give the centre 170, 62. GDK's units are taken as physical pixels
    // without conversion, which relies on a display scale of 1.
    GdkWindow* window = gtk_widget_get_window(widget);
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    GtkAllocation allocation;
    gtk_widget_get_allocation(widget, &allocation);
    return platform::PhysicalPosition{x + allocation.x + allocation.width / 2,
                                      y + allocation.y + allocation.height / 2};
}

// The move comes first because the X server sends a button press to whatever lies under the
// pointer at that moment.
void click(Pointer& pointer, platform::PhysicalPosition at) {
    pointer.move_to(at.x, at.y);
    pointer.press();
    pointer.release();
}

// A step that clicks the centre of the widget `find` answers, once it is drawn and has
// stayed in one place for a few polls (a replaced menu bar, and the window growing by
// it, are laid out over several frames).
AppHarness::Step click_when_shown(Pointer& pointer, std::function<GtkWidget*()> find) {
    // The position seen at the last poll and how many polls in a row have repeated it. It is held
    // through a shared pointer because steps are copied into the list given to `run`, and the
    // copies have to go on with the same count.
    struct Seen {
        std::optional<platform::PhysicalPosition> at;
        int times = 0;
    };
    auto seen = std::make_shared<Seen>();
    // `find` runs at each poll, so a widget replaced in the meantime is picked up instead of a
    // stale pointer being used. The pointer is captured by reference and must outlive the run.
    return [&pointer, find, seen] {
        GtkWidget* widget = find();
        auto at = screen_centre(widget);
        // The order matters: a null widget gives no position, so its height is never asked for.
        // GTK reports a height of 1 for a widget it has not laid out yet, and a click there would
        // miss.
        if (!at || gtk_widget_get_allocated_height(widget) <= 1) {
            *seen = {};
            return false;
        }
        // The first sighting compares with an empty position and counts 0, the second at the same
        // place 1, and so on, so the click comes at the sixth poll in a row. A widget that moves
        // at the fourth poll starts again from 0.
        seen->times = seen->at == at ? seen->times + 1 : 0;
        seen->at = at;
        if (seen->times < 5)
            return false;
        click(pointer, *at);
        return true;
    };
}

// A step that reads the clipboard until it holds `expected`, keeping what it read last.
AppHarness::Step clipboard_holds(std::string expected, std::string& last) {
    // True while a request is unanswered, so polls do not pile up further requests. The step and
    // the callback share it, which keeps the flag alive for a late answer even if the step is
    // gone. `last` is only referred to, so the caller's string must outlive both.
    auto pending = std::make_shared<bool>(false);
    return [expected, &last, pending] {
        if (last == expected)
            return true;
        // The flag is set before the request is made, so the callback's `false` comes after it
        // even if GTK answers within the call itself.
        if (!*pending) {
            *pending = true;
            // GTK takes a plain function pointer, so the callback's lambda can capture nothing.
            // What it needs travels in this heap object instead.
            struct Ask {
                std::string* last;
                std::shared_ptr<bool> pending;
            };
            gtk_clipboard_request_text(
                gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
                [](GtkClipboard*, const gchar* text, gpointer data) {
                    // Takes ownership back from the `new Ask` below, so the object is freed when
                    // the callback ends. `text` is null when the clipboard holds nothing readable
                    // as text. That becomes an empty string, and the next poll asks again.
                    std::unique_ptr<Ask> ask(static_cast<Ask*>(data));
                    *ask->last = text ? text : "";
                    *ask->pending = false;
                },
                new Ask{&last, pending});
        }
        // The answer is compared at a later poll, never in the one that asked for it.
        return false;
    };
}

// `until` has no limit of its own: a paste that never arrives leaves its promise pending and the
// step unfinished. `selectSource` clears older ranges first, then answers the selected text, so
// the test can tell a failed selection from a failed copy.
constexpr const char* kEditPage = R"(<!doctype html><script src="/__e2e/report.js"></script>
<p id="source">menu copies this</p><input id="target">
<script>
  window.until = (condition) => new Promise((resolve) => {
    const poll = () => (condition() ? resolve() : setTimeout(poll, 10));
    poll();
  });
  window.selectSource = () => {
    const range = document.createRange();
    range.selectNodeContents(document.getElementById('source'));
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return String(getSelection());
  };
</script>)";

// The web view takes the keyboard focus before any key is sent, because XTest keys go to whichever
// window has it. The input is focused only once the copy has landed, so Ctrl+C acts on the
// paragraph's selection and not on the empty input.
TEST(AppMenu, ctrl_c_copies_the_selection_and_ctrl_v_pastes_it_into_the_focused_input) {
    AppHarness h({.page = "/edit.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    h.serve("/edit.html", kEditPage);
    Keyboard keyboard;
    ASSERT_EQ(keyboard.open(), "");
    std::string copied;
    const int code = h.run({
        h.page_loaded("/edit.html"),
        h.call([&] { h.webview()->focus(); }),
        h.evaluate("selected", "selectSource()"),
        h.call([&] { keyboard.control_chord("c"); }),
        // The copy reaches the desktop's clipboard before the paste asks for it.
        clipboard_holds("menu copies this", copied),
        h.evaluate("focused", "(document.getElementById('target').focus(), document.activeElement.id)"),
        h.call([&] { keyboard.control_chord("v"); }),
        h.evaluate("pasted", "until(() => document.getElementById('target').value !== '')"
                             ".then(() => document.getElementById('target').value)"),
    });
    // The last clipboard text tells the two halves apart: if it is the paragraph's text, the copy
    // worked and the paste is what failed.
    ASSERT_EQ(code, 0) << h.diagnostics() << "\nclipboard: " << copied;
    EXPECT_EQ(h.result("selected"), (json{{"ok", "menu copies this"}}));
    EXPECT_EQ(h.result("pasted"), (json{{"ok", "menu copies this"}}));
}

// The script registers the page's listener so that a close request is reported as "close", the
// name the tests look for. It has to be evaluated before the shortcut is pressed, or the request
// finds no listener.
std::string listen_for_close() {
    return "listenAs('close', 'vossa://close-requested', {kind: 'WebviewWindow', label: 'main'})";
}

TEST(AppMenu, ctrl_w_without_a_close_listener_ends_the_application) {
    AppHarness h({.page = "/events.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    Keyboard keyboard;
    ASSERT_EQ(keyboard.open(), "");
    // The last step never answers true, so the list cannot complete by itself. A code of 0 then
    // means the application ended its loop because of the key press.
    const int code = h.run({
        h.page_loaded("/events.html"),
        h.call([&] { h.webview()->focus(); }),
        h.call([&] { keyboard.control_chord("w"); }),
        [] { return false; },
    });
    EXPECT_EQ(code, 0) << "the last window closed and ended the loop\n" << h.diagnostics();
}

TEST(AppMenu, ctrl_w_with_a_close_listener_leaves_the_decision_to_the_page) {
    AppHarness h({.page = "/events.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    Keyboard keyboard;
    ASSERT_EQ(keyboard.open(), "");
    // Starts as false on purpose. Should the window close in spite of the listener, the loop could
    // still end with code 0, but the step that sets this would not have run and the last check
    // fails.
    bool open_after = false;
    // The half second after the report gives a window that is about to close time to do so before
    // `window()` is asked.
    const int code = h.run({
        h.page_loaded("/events.html"),
        h.evaluate("listen", listen_for_close()),
        h.call([&] { h.webview()->focus(); }),
        h.call([&] { keyboard.control_chord("w"); }),
        h.wait_for("close"),
        h.pause(std::chrono::milliseconds(500)),
        h.call([&] { open_after = h.window() != nullptr; }),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_TRUE(open_after);
}

TEST(AppMenu, ctrl_q_ends_the_application_even_with_a_close_listener_and_without_an_exit_request) {
    // Declared before the harness and so destroyed after it: the probe is still there while the
    // application and its plugin are torn down.
    ExitProbe probe;
    AppHarness h({.page = "/events.html", .plugins = {probe.plugin()}});
    ASSERT_TRUE(h.ok()) << h.error();
    Keyboard keyboard;
    ASSERT_EQ(keyboard.open(), "");
    // The listener is in place before Ctrl+Q, which gives the missing "close" report its meaning:
    // the page would have heard a close request. As with Ctrl+W, the step that never completes
    // leaves it to the application to end the run.
    const int code = h.run({
        h.page_loaded("/events.html"),
        h.evaluate("listen", listen_for_close()),
        h.call([&] { h.webview()->focus(); }),
        h.call([&] { keyboard.control_chord("q"); }),
        [] { return false; },
    });
    EXPECT_EQ(code, 0) << h.diagnostics();
    EXPECT_TRUE(probe.exited);
    EXPECT_FALSE(probe.exit_requested);
    EXPECT_FALSE(h.report("close")) << "Quit is no close request";
}

std::shared_ptr<const ipc::CommandAuthority> menu_commands() {
    return testing::grant_commands("menu", "new append set_as_app_menu is_checked");
}

// Builds a menu bar with a "Tools" submenu holding the item "ping", whose channel reports
// each message as "ping"; answers the plain item's resource id.
constexpr const char* kBuildMenu = R"((async () => {
  const internals = window.__VOSSA_INTERNALS__;
  const handler = internals.transformCallback((m) => e2eReport('ping', m.message));
  const [itemRid] = await internals.invoke('plugin:menu|new',
      { kind: 'MenuItem', options: { id: 'ping', text: '&Ping' }, handler: '__CHANNEL__:' + handler });
  const quiet = '__CHANNEL__:' + internals.transformCallback(() => {});
  const [toolsRid] = await internals.invoke('plugin:menu|new',
      { kind: 'Submenu', options: { text: 'Tools', items: [[itemRid, 'MenuItem']] }, handler: quiet });
  const [menuRid] = await internals.invoke('plugin:menu|new',
      { kind: 'Menu', options: { items: [[toolsRid, 'Submenu']] }, handler: quiet });
  await internals.invoke('plugin:menu|set_as_app_menu', { rid: menuRid });
  return itemRid;
})())";

TEST(AppMenu, a_page_menu_item_sends_its_id_over_its_channel_at_each_real_click) {
    AppHarness h({.page = "/blank.html", .authority = menu_commands()});
    ASSERT_TRUE(h.ok()) << h.error();
    // The page needs the report script because the menu's channel handler calls `e2eReport` for
    // each activation.
    h.serve("/menu.html", std::string("<!doctype html>") + kReportScriptTag);
    Pointer pointer;
    ASSERT_EQ(pointer.open(), "");
    // Index 0 is "Tools" only in the bar the page builds; in the default bar it is "Orvane". The
    // lookup is therefore used in steps that come after "built", when `set_as_app_menu` has
    // answered.
    auto tools = [] {
        GtkWidget* bar = menu_bar();
        return bar ? shell_child(bar, 0) : nullptr;
    };
    // The submenu hangs on its item even while closed, so this finds "ping" early. Its item is
    // mapped only once the submenu is open, and that is what makes the second click wait for the
    // first to take effect.
    auto ping = [tools] {
        GtkWidget* item = tools();
        GtkWidget* submenu = item ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) : nullptr;
        return submenu ? shell_child(submenu, 0) : nullptr;
    };
    // Makes new steps for each round. Copies of a step share their count of steady polls, so a
    // reused one would start with the count of the round before.
    auto open_and_click = [&] {
        return std::vector<AppHarness::Step>{click_when_shown(pointer, tools),
                                             click_when_shown(pointer, ping)};
    };
    std::vector<AppHarness::Step> steps{
        h.page_loaded(),
        h.execute("location.href = '/menu.html'"),
        h.page_loaded("/menu.html"),
        h.evaluate("built", kBuildMenu),
    };
    // Two rounds show that the channel goes on working after its first message. Each waits for its
    // own report, a total of 1 and then 2, before the next click opens the menu again.
    for (int i = 0; i < 2; ++i) {
        for (auto& step : open_and_click())
            steps.push_back(step);
        steps.push_back([&h, i] { return h.reports("ping").size() == static_cast<size_t>(i + 1); });
    }
    // The plain item's resource id is known once the menu is built: the step is made then.
    steps.push_back([&h, step = std::optional<AppHarness::Step>()]() mutable {
        // The made step is kept in the closure across polls. Making it anew each time would start
        // another evaluation at every poll instead of following the first one to its answer.
        if (!step)
            step = h.evaluate("plain-checked",
                              "window.__VOSSA_INTERNALS__.invoke('plugin:menu|is_checked', { rid: " +
                                  h.result("built")["ok"].dump() + " })");
        return (*step)();
    });
    const int code = h.run(std::move(steps));
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_EQ(h.reports("ping"), (std::vector<json>{"ping", "ping"}));
    const json rid = h.result("built")["ok"];
    // The id does exist, but it belongs to a plain item, which has no checked state, and the
    // command answers as for an unknown id. With `rid` 7 the text is "The resource id 7 is
    // invalid."
    EXPECT_EQ(h.result("plain-checked"), (json{{"error", "The resource id " + rid.dump() + " is invalid."}}));
}

// The popup menu attached to the shell's window, when one is shown.
GtkWidget* shown_popup() {
    // The shell's window is reached through its menu bar, as the toplevel holding it.
    GtkWidget* bar = menu_bar();
    return shown_popup_of(bar ? gtk_widget_get_toplevel(bar) : nullptr);
}

// Builds a menu holding the item "ping" (its channel reports "ping") and shows it as a
// popup at 120, 80 (logical) in the page's window; answers the menu's resource id.
constexpr const char* kPopupMenu = R"((async () => {
  const internals = window.__VOSSA_INTERNALS__;
  const handler = internals.transformCallback((m) => e2eReport('ping', m.message));
  const [itemRid] = await internals.invoke('plugin:menu|new',
      { kind: 'MenuItem', options: { id: 'ping', text: 'Ping' }, handler: '__CHANNEL__:' + handler });
  const [menuRid] = await internals.invoke('plugin:menu|new', { kind: 'Menu',
      options: { items: [[itemRid, 'MenuItem']] }, handler: '__CHANNEL__:' + internals.transformCallback(() => {}) });
  window.popupRid = menuRid;
  await internals.invoke('plugin:menu|popup',
      { rid: menuRid, kind: 'Menu', at: { Logical: { x: 120, y: 80 } } });
  return menuRid;
})())";

TEST(AppMenu, a_popup_opens_where_asked_its_item_reports_a_real_click_and_closing_its_menu_removes_it) {
    AppHarness h({.page = "/blank.html",
                  .authority = testing::grant_commands({{"menu", "new popup"}, {"resources", "close"}})});
    ASSERT_TRUE(h.ok()) << h.error();
    h.serve("/menu.html", std::string("<!doctype html>") + kReportScriptTag);
    Pointer pointer;
    ASSERT_EQ(pointer.open(), "");
    // Both are recorded in the same poll, before the click, because activating the item closes the
    // popup and its position could no longer be read.
    std::optional<platform::PhysicalPosition> item_at, content_at;
    auto item = [] {
        GtkWidget* popup = shown_popup();
        return popup ? shell_child(popup, 0) : nullptr;
    };
    // Shows the same menu a second time by the id the page kept. The click has closed the first
    // popup, and closing the resource is to be tested on a menu that is on the screen.
    const std::string popup_again =
        "window.__VOSSA_INTERNALS__.invoke('plugin:menu|popup', { rid: window.popupRid, kind: 'Menu', "
        "at: { Logical: { x: 120, y: 80 } } })";
    const int code = h.run({
        h.page_loaded(),
        h.execute("location.href = '/menu.html'"),
        h.page_loaded("/menu.html"),
        h.evaluate("shown", kPopupMenu),
        [&] {
            GtkWidget* first = item();
            if (!first || !gtk_widget_get_mapped(first))
                return false;
            int x = 0, y = 0;
            gdk_window_get_origin(gtk_widget_get_window(first), &x, &y);
            GtkAllocation allocation;
            gtk_widget_get_allocation(first, &allocation);
            // The top left corner, not the centre `screen_centre` gives, because the checks below
            // measure from the point where the popup was asked to open.
            item_at = platform::PhysicalPosition{x + allocation.x, y + allocation.y};
            content_at = h.window()->inner_position();
            return true;
        },
        click_when_shown(pointer, item),
        [&h] { return h.reports("ping").size() == 1; },
        h.evaluate("shown-again", popup_again),
        [] { return shown_popup() != nullptr; },
        h.evaluate("closed",
                   "window.__VOSSA_INTERNALS__.invoke('plugin:resources|close', { rid: window.popupRid })"),
        [] { return shown_popup() == nullptr; },
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    // Exactly one report: the second showing is closed through its resource without a click and
    // must not add another.
    EXPECT_EQ(h.reports("ping"), (std::vector<json>{"ping"}));
    EXPECT_EQ(h.result("closed"), (json{{"ok", nullptr}}));
    // Stops the test here when either position is missing, since reading an empty optional is
    // undefined.
    ASSERT_TRUE(item_at && content_at);
    // The item sits inside the menu's border and padding, just below and right of the
    // point asked for (the display's scale is 1).
    EXPECT_GE(item_at->x - content_at->x, 120);
    // The 12 pixels of room cover the border and padding. With the content at 200, 150, the item's
    // corner has to lie within 320 to 332 across and 230 to 242 down.
    EXPECT_LE(item_at->x - content_at->x, 132);
    EXPECT_GE(item_at->y - content_at->y, 80);
    EXPECT_LE(item_at->y - content_at->y, 92);
}

// Forty levels of submenus, each holding the level below twice: 41 objects, 2^40 paths.
// Answers the slowest append's round trip in milliseconds and what making the menu the
// menu bar and showing it as a popup answered.
constexpr const char* kSharedLevels = R"((async () => {
  const internals = window.__VOSSA_INTERNALS__;
  const invoke = internals.invoke;
  const handler = '__CHANNEL__:' + internals.transformCallback(() => {});
  let [rid] = await invoke('plugin:menu|new', { kind: 'Submenu', options: { text: 'L0' }, handler });
  let slowest = 0;
  for (let i = 1; i <= 40; ++i) {
    const [next] = await invoke('plugin:menu|new', { kind: 'Submenu', options: { text: 'L' + i }, handler });
    const started = performance.now();
    await invoke('plugin:menu|append',
        { rid: next, kind: 'Submenu', items: [[rid, 'Submenu'], [rid, 'Submenu']] });
    slowest = Math.max(slowest, performance.now() - started);
    rid = next;
  }
  const [menu] = await invoke('plugin:menu|new', { kind: 'Menu', options: { items: [[rid, 'Submenu']] }, handler });
  const outcome = (call) => call.then(() => 'drawn', (error) => error);
  return {
    slowest,
    bar: await outcome(invoke('plugin:menu|set_as_app_menu', { rid: menu })),
    popup: await outcome(invoke('plugin:menu|popup', { rid: menu, kind: 'Menu' })),
  };
})())";

TEST(AppMenu, forty_levels_of_shared_submenus_append_at_once_and_are_refused_as_a_bar_or_popup) {
    AppHarness h({.page = "/blank.html",
                  .authority = testing::grant_commands("menu", "new append set_as_app_menu popup")});
    ASSERT_TRUE(h.ok()) << h.error();
    h.serve("/menu.html", std::string("<!doctype html>") + kReportScriptTag);
    std::vector<std::string> titles;
    // Starts as true so that the check fails if the step that reads the real state never runs.
    bool popup_shown = true;
    const int code = h.run({
        h.page_loaded(),
        h.execute("location.href = '/menu.html'"),
        h.page_loaded("/menu.html"),
        h.evaluate("levels", kSharedLevels),
        h.call([&] {
            popup_shown = shown_popup() != nullptr;
            GtkWidget* bar = menu_bar();
            // The loop ends at the first index without a child. A missing bar leaves `titles`
            // empty, which fails the comparison below instead of crashing here.
            for (guint i = 0; GtkWidget* item = bar ? shell_child(bar, i) : nullptr; ++i) {
                const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
                titles.push_back(label ? label : "");
            }
        }),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    const json outcome = h.result("levels")["ok"];
    // A script that failed leaves no object under "ok", and the fields read next would not exist.
    ASSERT_TRUE(outcome.is_object()) << h.result("levels");
    RecordProperty("slowest_append_ms", std::to_string(outcome["slowest"].get<double>()));
    // The bound separates two kinds of cost, not fast from slow machines: looking at 41 objects is
    // quick, while following each of the roughly 10^12 paths would not end in any usable time.
    EXPECT_LT(outcome["slowest"].get<double>(), 100.0);
    // L40 down to L0 makes 41 nested submenus, well over the limit of 16. The script turns each
    // rejection into a value, so the popup is still tried after the bar has been refused.
    const json refused = "menu error: menus may nest at most 16 levels deep";
    EXPECT_EQ(outcome["bar"], refused);
    EXPECT_EQ(outcome["popup"], refused);
    EXPECT_FALSE(popup_shown);
    EXPECT_EQ(titles, (std::vector<std::string>{"Orvane", "File", "Edit", "View", "Window", "Help"}))
        << "the default menu bar stays";
}

TEST(AppMenu, the_default_menu_bar_opens_and_is_kept_as_a_screenshot) {
    AppHarness h({.page = "/blank.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    Pointer pointer;
    ASSERT_EQ(pointer.open(), "");
    // Counting from 0 in the default bar: "Orvane", "File", then "Edit" at 2.
    auto edit = [] {
        GtkWidget* bar = menu_bar();
        return bar ? shell_child(bar, 2) : nullptr;
    };
    std::vector<std::string> titles;
    bool saved = false;
    const int code = h.run({
        h.page_loaded(),
        click_when_shown(pointer, edit),
        [&] {
            // The click only asks for the menu; it counts as open once its submenu is mapped, and
            // only then is the picture worth taking.
            GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(edit()));
            return submenu && gtk_widget_get_mapped(submenu);
        },
        h.pause(std::chrono::milliseconds(300)),
        h.call([&] {
            GtkWidget* bar = menu_bar();
            for (guint i = 0; GtkWidget* item = shell_child(bar, i); ++i) {
                const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
                titles.push_back(label ? label : "");
            }
            const auto at = h.window()->outer_position();
            const auto size = h.window()->outer_size();
            std::filesystem::create_directories(ORVANE_E2E_ARTIFACTS_DIR);
            // The capture reads the screen rather than the window, because the open menu is a
            // window of its own and would be missing otherwise. The height is cut at 500 pixels: a
            // window 800 high is saved to 500, one 400 high in full.
            saved =
                save_screen_png(std::string(ORVANE_E2E_ARTIFACTS_DIR) + "/e2e-app-menu.png", at.x, at.y,
                                static_cast<int>(size.width), static_cast<int>(std::min(size.height, 500u)));
        }),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_TRUE(saved);
    EXPECT_EQ(titles, (std::vector<std::string>{"Orvane", "File", "Edit", "View", "Window", "Help"}));
}

} // namespace
} // namespace orvane::e2e

// The whole shell on Wayland under weston with the test seat (compositor.h): the window
// opens focused and both transports answer, the menu bar, popups and accelerators work
// from the compositor's keyboard and pointer, a drag region moves the window through the
// compositor, and what Wayland does not let a client do answers as decided.

#include "../../common/command_grants.h"
#include "app_harness.h"
#include "echo_plugin.h"
#include "exit_probe.h"
#include "wayland_fixture.h"
#include "wayland_steps.h"
#include "widgets.h"

#include "app/plugin.h"
#include "app/window_config.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <regex>

namespace orvane::e2e {
namespace {

using nlohmann::json;
using platform::PhysicalPosition;

std::string invoke(const std::string& command, const json& args = json::object()) {
    return "__VOSSA_INTERNALS__.invoke(" + json(command).dump() + ", " + args.dump() + ")";
}

json ok(json value) {
    return json{{"ok", std::move(value)}};
}

GtkWidget* shell_window() {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* t = toplevels; t && !found; t = t->next) {
        if (gtk_window_get_window_type(GTK_WINDOW(t->data)) == GTK_WINDOW_TOPLEVEL &&
            gtk_widget_get_mapped(GTK_WIDGET(t->data)))
            found = GTK_WIDGET(t->data);
    }
    g_list_free(toplevels);
    return found;
}

// Where GDK puts a widget's top-left corner: on Wayland these are the coordinates of the
// window's own surface, shadows included. A popup's are relative to the window as drawn,
// without them: its parent's shadow, where the window's content begins, is added.
std::optional<PhysicalPosition> gdk_corner(GtkWidget* widget) {
    if (!widget || !gtk_widget_get_mapped(widget))
        return std::nullopt;
    int x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    if (GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
        GTK_IS_WINDOW(toplevel) && gtk_window_get_window_type(GTK_WINDOW(toplevel)) == GTK_WINDOW_POPUP) {
        GtkWidget* parent = shell_window();
        GtkWidget* content = parent ? gtk_bin_get_child(GTK_BIN(parent)) : nullptr;
        if (!content)
            return std::nullopt;
        GtkAllocation shadow;
        gtk_widget_get_allocation(content, &shadow);
        x += shadow.x;
        y += shadow.y;
    }
    if (!gtk_widget_get_has_window(widget)) {
        GtkAllocation allocation;
        gtk_widget_get_allocation(widget, &allocation);
        x += allocation.x;
        y += allocation.y;
    }
    return PhysicalPosition{x, y};
}

void append(std::vector<AppHarness::Step>& steps, std::vector<AppHarness::Step> more) {
    for (auto& step : more)
        steps.push_back(std::move(step));
}

// A click of the primary button at a global point.
void click_at(PhysicalPosition at) {
    compositor().move_to(at.x, at.y);
    compositor().button(evdev::kLeftButton, true);
    compositor().button(evdev::kLeftButton, false);
}

// The page's origin in GDK's coordinates of the shell's window.
std::optional<PhysicalPosition> page_corner() {
    GtkWidget* window = shell_window();
    GtkWidget* page = window ? find_widget(window, g_type_from_name("WebKitWebView")) : nullptr;
    return gdk_corner(page);
}

using WaylandShell = WaylandDesktop;

TEST_F(WaylandShell, the_window_opens_focused_and_invoke_answers_over_the_scheme_and_the_message_path) {
    AppHarness h({.page = "/bridge.html", .plugins = {echo_plugin()}});
    ASSERT_TRUE(h.ok()) << h.error();
    const std::filesystem::path picture =
        std::filesystem::path(ORVANE_E2E_ARTIFACTS_DIR) / "wayland-window.png";
    std::filesystem::remove(picture);
    std::string shot = "not taken";
    const int code = h.run({
        h.page_loaded("/bridge.html"),
        [&h] { return h.window()->is_focused(); },
        h.evaluate("focused", invoke("plugin:window|is_focused")),
        h.evaluate("scheme", "call('plugin:notification|notify', {n: 1})"),
        h.call([&h] { h.fail_scheme_requests(1); }),
        h.evaluate("message", "call('plugin:notification|notify', {n: 2})"),
        h.evaluate("again", "call('plugin:notification|notify', {n: 3})"),
        h.pause(std::chrono::milliseconds(300)), // a drawn frame for the picture
        h.call([&] { shot = compositor().screenshot(picture); }),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_EQ(h.result("focused"), ok(true));
    EXPECT_EQ(h.result("scheme"), ok({{"json", {{"n", 1}}}}));
    EXPECT_EQ(h.result("message"), ok({{"json", {{"n", 2}}}}));
    EXPECT_EQ(h.result("again"), ok({{"json", {{"n", 3}}}}));
    const auto messages = h.script_messages();
    ASSERT_EQ(messages.size(), 2u) << "the calls after the failure went as script messages";
    for (const auto& message : messages)
        EXPECT_EQ(json::parse(message.body)["options"]["customProtocolIpcBlocked"], true);
    EXPECT_EQ(shot, "");
    EXPECT_TRUE(std::filesystem::exists(picture));
}

TEST_F(WaylandShell, ctrl_w_from_the_compositor_keyboard_asks_the_page_and_ctrl_q_ends_the_application) {
    ExitProbe probe;
    AppHarness h({.page = "/events.html", .plugins = {probe.plugin()}});
    ASSERT_TRUE(h.ok()) << h.error();
    const int code = h.run({
        h.page_loaded("/events.html"),
        h.evaluate("listen",
                   "listenAs('close', 'vossa://close-requested', {kind: 'WebviewWindow', label: 'main'})"),
        [&h] { return h.window()->is_focused(); },
        h.call([] { compositor().control_chord(evdev::kW); }),
        h.wait_for("close"),
        h.call([] { compositor().control_chord(evdev::kQ); }),
        [] { return false; },
    });
    EXPECT_EQ(code, 0) << h.diagnostics();
    EXPECT_TRUE(h.report("close")) << "Ctrl+W raised the close request the page listens for";
    EXPECT_TRUE(probe.exited);
    EXPECT_FALSE(probe.exit_requested) << "Quit is no exit request";
}

// A menu bar with "Tools" > "Ping" and a popup with "Pong", each item reporting over its
// channel; the popup is shown at 120, 80 of the page.
constexpr const char* kMenus = R"((async () => {
  const internals = window.__VOSSA_INTERNALS__;
  const item = async (id) => {
    const handler = internals.transformCallback((m) => e2eReport(id, m.message));
    const [rid] = await internals.invoke('plugin:menu|new',
        { kind: 'MenuItem', options: { id, text: id }, handler: '__CHANNEL__:' + handler });
    return rid;
  };
  const ping = await item('ping');
  const quiet = '__CHANNEL__:' + internals.transformCallback(() => {});
  const [tools] = await internals.invoke('plugin:menu|new',
      { kind: 'Submenu', options: { text: 'Tools', items: [[ping, 'MenuItem']] }, handler: quiet });
  const [bar] = await internals.invoke('plugin:menu|new', { kind: 'Menu', options: { items: [[tools, 'Submenu']] }, handler: quiet });
  await internals.invoke('plugin:menu|set_as_app_menu', { rid: bar });
  const pong = await item('pong');
  const [popup] = await internals.invoke('plugin:menu|new', { kind: 'Menu', options: { items: [[pong, 'MenuItem']] }, handler: quiet });
  window.showPopup = () => internals.invoke('plugin:menu|popup',
      { rid: popup, kind: 'Menu', at: { Logical: { x: 120, y: 80 } } });
  return true;
})())";

// The popup attached to the shell's window, when one is shown.
GtkWidget* shown_popup() {
    return shown_popup_of(shell_window());
}

// A step that clicks the centre of the widget `find` answers once it is drawn and has
// stayed in place for a few polls, `page` being the page's origin in the global space.
AppHarness::Step click_when_shown(const PhysicalPosition& page, std::function<GtkWidget*()> find) {
    struct Seen {
        std::optional<PhysicalPosition> at;
        int times = 0;
    };
    auto seen = std::make_shared<Seen>();
    return [&page, find, seen] {
        GtkWidget* widget = find();
        const auto corner = gdk_corner(widget);
        const auto page_at = page_corner();
        if (!corner || !page_at || gtk_widget_get_allocated_height(widget) <= 1) {
            *seen = {};
            return false;
        }
        const PhysicalPosition at{
            page.x - page_at->x + corner->x + gtk_widget_get_allocated_width(widget) / 2,
            page.y - page_at->y + corner->y + gtk_widget_get_allocated_height(widget) / 2};
        seen->times = seen->at == at ? seen->times + 1 : 0;
        seen->at = at;
        if (seen->times < 5)
            return false;
        click_at(at);
        return true;
    };
}

TEST_F(WaylandShell, a_menu_bar_item_answers_a_click_and_a_page_popup_takes_the_compositor_keyboard) {
    AppHarness h({.page = "/blank.html",
                  .authority = testing::grant_commands({{"menu", "new set_as_app_menu popup"}})});
    ASSERT_TRUE(h.ok()) << h.error();
    h.serve("/menu.html", std::string("<!doctype html><body style='margin:0'>") + kReportScriptTag);
    PhysicalPosition page{};
    auto tools = [] {
        GtkWidget* window = shell_window();
        GtkWidget* bar = window ? find_widget(window, GTK_TYPE_MENU_BAR) : nullptr;
        return bar ? shell_child(bar, 0) : nullptr;
    };
    auto ping = [tools] {
        GtkWidget* item = tools();
        GtkWidget* submenu = item ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) : nullptr;
        return submenu ? shell_child(submenu, 0) : nullptr;
    };
    auto pong = [] {
        GtkWidget* popup = shown_popup();
        return popup ? shell_child(popup, 0) : nullptr;
    };
    std::vector<AppHarness::Step> steps{
        h.page_loaded(),
        h.execute("location.href = '/menu.html'"),
        h.page_loaded("/menu.html"),
        h.evaluate("built", kMenus),
        // The bar pushes the page down: find it once the bar is in.
        [tools] { return tools() && gdk_corner(tools()); },
    };
    append(steps, locate_page(h, "page", output_centre(), page));
    append(steps, {
                      click_when_shown(page, tools),
                      click_when_shown(page, ping),
                      [&h] { return h.reports("ping").size() == 1; },
                      h.evaluate("shown", "showPopup()"),
                      // Where the compositor put a popup is not told to GDK precisely
                      // enough to aim at; its keyboard grab is what makes it a menu.
                      [pong] { return gdk_corner(pong()).has_value(); },
                      h.call([] {
                          for (int key : {evdev::kDown, evdev::kReturn}) {
                              compositor().key(key, true);
                              compositor().key(key, false);
                          }
                      }),
                      [&h] { return h.reports("pong").size() == 1; },
                  });
    ASSERT_EQ(h.run(std::move(steps)), 0) << h.diagnostics();
    EXPECT_EQ(h.reports("ping"), (std::vector<json>{"ping"}));
    EXPECT_EQ(h.result("shown"), ok(nullptr));
    EXPECT_EQ(h.reports("pong"), (std::vector<json>{"pong"}));
}

// The protocol lines of the compositor's log: each move request of a toplevel with its
// serial, and each press of the primary button sent to a client with its serial, in order.
struct Traffic {
    struct Line {
        std::string client;
        bool move; // else a press
        unsigned long serial;
    };
    std::vector<Line> lines;
};

Traffic traffic(const std::string& log) {
    static const std::regex move(R"(client (0x[0-9a-f]+) rq xdg_toplevel@\d+\.move\(wl_seat@\d+, (\d+)\))");
    static const std::regex press(R"(client (0x[0-9a-f]+) ev wl_pointer@\d+\.button\((\d+), \d+, 272, 1\))");
    Traffic seen;
    std::istringstream lines(log);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, move))
            seen.lines.push_back({m[1], true, std::stoul(m[2])});
        else if (std::regex_search(line, m, press))
            seen.lines.push_back({m[1], false, std::stoul(m[2])});
    }
    return seen;
}

TEST_F(WaylandShell, a_press_in_a_drag_region_has_the_compositor_move_the_window_with_the_pointer) {
    AppHarness h({.page = "/builtin.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    PhysicalPosition before{}, after{}, press{};
    std::vector<AppHarness::Step> steps{h.page_loaded("/builtin.html")};
    append(steps, locate_page(h, "before", output_centre(), before));
    append(steps,
           {
               h.call([&] {
                   // The bar fills the page's top 200 pixels.
                   press = {before.x + 200, before.y + 100};
                   compositor().move_to(press.x, press.y);
                   compositor().button(evdev::kLeftButton, true);
               }),
               // The move begins once the window plugin has answered.
               h.evaluate("drag-answered", "until(() => calls.length === 1).then(() => calls[0].answer)"),
               h.call([&] {
                   compositor().move_to(press.x + 60, press.y + 30);
                   compositor().move_to(press.x + 150, press.y + 80);
                   compositor().button(evdev::kLeftButton, false);
               }),
           });
    append(steps, locate_page(h, "after", {output_centre().x + 150, output_centre().y + 80}, after));
    ASSERT_EQ(h.run(std::move(steps)), 0) << h.diagnostics();

    EXPECT_EQ(h.result("drag-answered"), ok({{"ok", true}, {"body", "null"}}));
    EXPECT_EQ(after.x - before.x, 150)
        << "the page was at " << before.x << "," << before.y << ", then at " << after.x << "," << after.y;
    EXPECT_EQ(after.y - before.y, 80);

    // One move was asked, by the client that got the press, with that press's serial.
    const Traffic seen = traffic(compositor().log());
    std::vector<Traffic::Line> moves;
    for (const auto& line : seen.lines) {
        if (line.move)
            moves.push_back(line);
    }
    ASSERT_EQ(moves.size(), 1u);
    std::optional<Traffic::Line> last_press;
    for (const auto& line : seen.lines) {
        if (line.move)
            break;
        if (line.client == moves[0].client)
            last_press = line;
    }
    ASSERT_TRUE(last_press) << "no press of the primary button reached the client that asked to move";
    EXPECT_EQ(moves[0].serial, last_press->serial);
}

TEST_F(WaylandShell, what_wayland_does_not_let_a_client_do_answers_as_decided) {
    AppHarness h(
        {.page = "/blank.html",
         .authority = testing::grant_commands(
             {{"window", "set_position center set_cursor_position set_always_on_top is_always_on_top "
                         "set_visible_on_all_workspaces set_focus outer_position inner_position "
                         "set_skip_taskbar request_user_attention current_monitor primary_monitor "
                         "cursor_position minimize is_minimized unminimize"}})});
    ASSERT_TRUE(h.ok()) << h.error();
    PhysicalPosition before{}, after{};
    std::vector<AppHarness::Step> steps{h.page_loaded("/blank.html")};
    append(steps, locate_page(h, "before", output_centre(), before));
    const std::pair<const char*, json> calls[] = {
        {"set_position", {{"value", {{"Physical", {{"x", 5}, {"y", 5}}}}}}},
        {"center", json::object()},
        {"set_cursor_position", {{"value", {{"Logical", {{"x", 10}, {"y", 10}}}}}}},
        {"set_always_on_top", {{"value", true}}},
        {"is_always_on_top", json::object()},
        {"set_visible_on_all_workspaces", {{"value", true}}},
        {"set_skip_taskbar", {{"value", true}}},
        {"request_user_attention", {{"value", "Critical"}}},
        {"set_focus", json::object()},
        {"outer_position", json::object()},
        {"inner_position", json::object()},
        {"current_monitor", json::object()},
        {"primary_monitor", json::object()},
    };
    for (const auto& [name, args] : calls)
        steps.push_back(h.evaluate(name, invoke(std::string("plugin:window|") + name, args)));
    // Where the pointer was left by the search: the window's own coordinates.
    steps.push_back(h.evaluate("cursor_position", invoke("plugin:window|cursor_position")));
    append(steps, locate_page(h, "after", output_centre(), after));
    // The compositor hides a minimized window without telling the client, and takes no
    // request to bring it back: the shell maps the window anew, in front and focused.
    steps.push_back(h.evaluate("minimize", invoke("plugin:window|minimize")));
    steps.push_back([&h] { return !h.window()->is_focused(); });
    steps.push_back(h.evaluate("is_minimized", invoke("plugin:window|is_minimized")));
    steps.push_back(h.evaluate("unminimize", invoke("plugin:window|unminimize")));
    steps.push_back([&h] { return h.window()->is_focused(); });
    // Focusing it (as a second launch does) brings it back too.
    steps.push_back(h.evaluate("minimize-again", invoke("plugin:window|minimize")));
    steps.push_back([&h] { return !h.window()->is_focused(); });
    steps.push_back(h.evaluate("set_focus-again", invoke("plugin:window|set_focus")));
    steps.push_back([&h] { return h.window()->is_focused(); });
    PhysicalPosition restored{};
    append(steps, locate_page(h, "restored", output_centre(), restored));
    ASSERT_EQ(h.run(std::move(steps)), 0) << h.diagnostics();

    for (const char* name : {"set_position", "center", "set_cursor_position", "set_always_on_top",
                             "set_visible_on_all_workspaces", "set_skip_taskbar", "request_user_attention",
                             "set_focus", "minimize", "unminimize", "minimize-again", "set_focus-again"})
        EXPECT_EQ(h.result(name), ok(nullptr)) << name;
    EXPECT_EQ(h.result("is_always_on_top"), ok(false));
    EXPECT_EQ(h.result("is_minimized"), ok(false));
    EXPECT_EQ(before, after) << "the window stayed where the compositor put it";
    EXPECT_EQ(h.result("outer_position"), ok({{"x", 0}, {"y", 0}}));
    EXPECT_EQ(h.result("inner_position")["ok"]["x"], 0) << h.result("inner_position");
    const json monitor = {
        {"name", "headless"},
        {"size", {{"width", compositor().options().width}, {"height", compositor().options().height}}},
        {"position", {{"x", 0}, {"y", 0}}},
        {"workArea",
         {{"position", {{"x", 0}, {"y", 0}}},
          {"size", {{"width", compositor().options().width}, {"height", compositor().options().height}}}}},
        {"scaleFactor", 1.0}};
    EXPECT_EQ(h.result("current_monitor"), ok(monitor));
    EXPECT_EQ(h.result("primary_monitor"), ok(monitor));
    EXPECT_TRUE(h.result("cursor_position")["ok"].is_object()) << h.result("cursor_position");
}

// With no global place to give, positions are the window's own: the outer one is its
// corner as seen (no shadow), the inner one the content's offset from it, and the outer
// size what lies between, for GTK's own title bar and for the page's overlay alike.
TEST_F(WaylandShell, positions_and_sizes_describe_the_window_as_seen_with_either_title_bar) {
    for (const auto style : {platform::TitleBarStyle::Visible, platform::TitleBarStyle::Overlay}) {
        SCOPED_TRACE(style == platform::TitleBarStyle::Visible ? "visible" : "overlay");
        AppHarness h(
            {.page = "/blank.html", .window = [style](WindowConfig& c) { c.title_bar_style = style; }});
        ASSERT_TRUE(h.ok()) << h.error();
        ASSERT_EQ(h.run({
                      h.page_loaded("/blank.html"),
                      h.evaluate("outer_position", invoke("plugin:window|outer_position")),
                      h.evaluate("inner_position", invoke("plugin:window|inner_position")),
                      h.evaluate("inner_size", invoke("plugin:window|inner_size")),
                      h.evaluate("outer_size", invoke("plugin:window|outer_size")),
                  }),
                  0)
            << h.diagnostics();
        const json inner = h.result("inner_position")["ok"];
        const json inner_size = h.result("inner_size")["ok"];
        const json outer_size = h.result("outer_size")["ok"];
        EXPECT_EQ(h.result("outer_position"), ok({{"x", 0}, {"y", 0}}));
        EXPECT_EQ(inner["x"], 0) << inner;
        EXPECT_GT(inner["y"].get<int>(), 0) << "below the menu bar: " << inner;
        EXPECT_EQ(inner_size, (json{{"width", 1440}, {"height", 920}}));
        EXPECT_EQ(outer_size["width"], inner_size["width"]) << outer_size;
        EXPECT_EQ(outer_size["height"].get<int>() - inner_size["height"].get<int>(), inner["y"].get<int>())
            << outer_size;
    }
}

} // namespace
} // namespace orvane::e2e

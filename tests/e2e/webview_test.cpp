// The web view commands in the real web view: zoom reaches the page's layout, and a second
// web view added to window `main` loads its own page and is placed and sized where the
// commands say, while the first one still fills the window.

#include "../common/command_grants.h"
#include "app_harness.h"

#include <gtest/gtest.h>

namespace orvane::e2e {
namespace {

using nlohmann::json;

// The adjacent literals join into one string, so each but the last ends in a space to keep the
// command names apart.
std::shared_ptr<const ipc::CommandAuthority> webview_commands() {
    return testing::grant_commands("webview",
                                   "create_webview create_webview_window get_all_webviews reparent "
                                   "set_webview_size set_webview_position set_webview_zoom "
                                   "webview_hide webview_position webview_show webview_size");
}

// Calls `command` of the webview plugin with `args` (JavaScript object text).
std::string invoke(const std::string& command, const std::string& args) {
    // This only builds script text; the call happens when a page evaluates it, and gives a promise
    // that can be chained with `.then`. `args` is pasted in unquoted, so it must be a valid
    // JavaScript expression. It may also be empty, since a trailing comma is legal in a call.
    return "window.__VOSSA_INTERNALS__.invoke('plugin:webview|" + command + "', " + args + ")";
}

// Waits, a frame at a time and for at most two seconds, until `condition` holds in the
// page (layout follows a zoom or a resize asynchronously), then answers `value`.
std::string once(const std::string& condition, const std::string& value) {
    // 120 frames make two seconds at 60 frames a second. A condition that already holds costs no
    // frame. Running out of frames raises no error: `value` is answered as it then stands, so the
    // caller's comparison has to catch the failure.
    return "(async () => { for (let i = 0; i < 120 && !(" + condition +
           "); i++) await new Promise((r) => requestAnimationFrame(r)); return " + value + "; })()";
}

// The width before the zoom is kept on the page's own `window`, so the later script can wait for a
// smaller one. At zoom 2 a CSS pixel covers twice the length, so a page 1440 wide reports 720.
TEST(WebviewCommands, zoom_two_halves_the_page_s_css_width) {
    AppHarness h({.page = "/blank.html", .authority = webview_commands()});
    ASSERT_TRUE(h.ok()) << h.error();
    const int code = h.run({
        h.page_loaded("/blank.html"),
        h.evaluate("before", "window.widthBefore = window.innerWidth"),
        h.evaluate("zoom", invoke("set_webview_zoom", "{value: 2}")),
        h.evaluate("after", once("window.innerWidth < window.widthBefore", "window.innerWidth")),
        h.evaluate("bad", invoke("set_webview_zoom", "{value: 0}")),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_EQ(h.result("zoom"), (json{{"ok", nullptr}}));
    const int before = h.result("before")["ok"].get<int>();
    // With a tiny width, half of it could lie within the tolerance of 1 below and prove nothing.
    ASSERT_GT(before, 100);
    // Integer division drops the half of an odd width: 1001 gives 500, and the tolerance also
    // accepts 501.
    EXPECT_NEAR(h.result("after")["ok"].get<int>(), before / 2, 1) << before;
    // A rejected promise is recorded under "error" instead of "ok" and does not end the run, so
    // the exit code above is still 0.
    EXPECT_EQ(h.result("bad"),
              (json{{"error", "invalid args `value` for command `set_webview_zoom`: invalid value: `0.0`, "
                              "expected a zoom factor above 0 (1 is 100 %)"}}));
}

// Each change is checked from both sides: the first page asks the plugin for the frame, and the
// second page reports its own inner size.
TEST(WebviewCommands, a_second_web_view_loads_its_page_where_it_is_placed_and_moves_and_resizes_on_command) {
    AppHarness h({.page = "/blank.html", .authority = webview_commands()});
    ASSERT_TRUE(h.ok()) << h.error();
    // `Promise.all` keeps the order of its inputs, so the answer is always position first, then
    // size, whichever call finishes first.
    const std::string frame = "Promise.all([" + invoke("webview_position", "{label: 'second'}") + ", " +
                              invoke("webview_size", "{label: 'second'}") + "])";
    platform::PhysicalRect main_bounds;
    platform::PhysicalSize main_inner;
    const int code = h.run({
        h.page_loaded("/blank.html"),
        h.evaluate("create",
                   invoke("create_webview", "{windowLabel: 'main', options: {label: 'second', url: '" +
                                                h.url("/blank.html?second") +
                                                "', x: 10, y: 20, width: 200, height: 100}}")),
        h.page_loaded("/blank.html?second", "second"),
        h.evaluate("placed", frame),
        h.evaluate("placed_inside",
                   once("window.innerWidth === 200", "[window.innerWidth, window.innerHeight]"), "second"),
        h.evaluate(
            "moved",
            invoke("set_webview_size", "{label: 'second', value: {Logical: {width: 300, height: "
                                       "150}}}") +
                ".then(() => " +
                invoke("set_webview_position", "{label: 'second', value: {Physical: {x: 40, y: 50}}}") +
                ").then(() => " + frame + ")"),
        h.evaluate("moved_inside",
                   once("window.innerWidth === 300", "[window.innerWidth, window.innerHeight]"), "second"),
        h.call([&] {
            // Read during the run, after the second view has been moved and resized, and kept in
            // locals for the checks that follow it.
            main_bounds = h.webview("main")->bounds();
            main_inner = h.window("main")->inner_size();
        }),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_EQ(h.result("create"), (json{{"ok", nullptr}}));
    // At GDK scale 1 physical pixels are logical ones.
    EXPECT_EQ(h.result("placed"),
              (json{{"ok", {{{"x", 10}, {"y", 20}}, {{"width", 200}, {"height", 100}}}}}));
    // The wait watches only the width; the height is read with it once the width is 200.
    EXPECT_EQ(h.result("placed_inside"), (json{{"ok", {200, 100}}}));
    // The size is set before the position, and the frame is read after both, so this also shows
    // that the move kept the new size.
    EXPECT_EQ(h.result("moved"), (json{{"ok", {{{"x", 40}, {"y", 50}}, {{"width", 300}, {"height", 150}}}}}));
    EXPECT_EQ(h.result("moved_inside"), (json{{"ok", {300, 150}}}));
    // The first view still starts at the window's origin and has its full inner size, so the
    // second lies over it without taking space from it.
    EXPECT_EQ(main_bounds.position, (platform::PhysicalPosition{0, 0}));
    EXPECT_EQ(main_bounds.size, main_inner);
}

// A value set on the page's `window` serves as the marker: a reload would start with a fresh
// global object and lose `keptState`, while a moved view keeps it.
TEST(WebviewCommands, a_web_view_moved_into_another_window_keeps_its_page_and_hiding_it_hides_the_page) {
    AppHarness h({.page = "/blank.html", .authority = webview_commands()});
    ASSERT_TRUE(h.ok()) << h.error();
    const int code = h.run({
        h.page_loaded("/blank.html"),
        h.evaluate("made",
                   invoke("create_webview_window", "{options: {label: 'other', width: 400, height: 300, "
                                                   "url: '" +
                                                       h.url("/blank.html?other") + "'}}") +
                       ".then(() => " +
                       invoke("create_webview", "{options: {label: 'second', url: '" +
                                                    h.url("/blank.html?second") +
                                                    "', width: 200, height: 100}}") +
                       ")"),
        h.page_loaded("/blank.html?second", "second"),
        h.execute("window.keptState = 'still here';", "second"),
        h.evaluate("moved", invoke("reparent", "{label: 'second', window: 'other'}") + ".then(() => " +
                                invoke("get_all_webviews", "") + ")"),
        h.evaluate("inside",
                   once("document.visibilityState === 'visible'", "[window.keptState, window.innerWidth]"),
                   "second"),
        h.evaluate("hide", invoke("webview_hide", "{label: 'second'}")),
        h.evaluate("hidden", once("document.visibilityState === 'hidden'", "document.visibilityState"),
                   "second"),
        h.evaluate("show", invoke("webview_show", "{label: 'second'}")),
        h.evaluate("shown", once("document.visibilityState === 'visible'", "document.visibilityState"),
                   "second"),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    // The chain answers with its last call, but a failure to create the window would reject it
    // too, so this one check covers both creations.
    EXPECT_EQ(h.result("made"), (json{{"ok", nullptr}}));
    // The list is compared as an array, so its order counts. The view `second` is now listed under
    // window `other`, beside that window's own view.
    EXPECT_EQ(h.result("moved"), (json{{"ok",
                                        {{{"window_label", "main"}, {"label", "main"}},
                                         {{"window_label", "other"}, {"label", "other"}},
                                         {{"window_label", "other"}, {"label", "second"}}}}}));
    // The same document, and the same place in the new window.
    EXPECT_EQ(h.result("inside"), (json{{"ok", {"still here", 200}}}));
    EXPECT_EQ(h.result("hide"), (json{{"ok", nullptr}}));
    // The state is read again after the wait, so a page that never became hidden would answer
    // "visible" and fail here.
    EXPECT_EQ(h.result("hidden"), (json{{"ok", "hidden"}}));
    EXPECT_EQ(h.result("shown"), (json{{"ok", "visible"}}));
}

} // namespace
} // namespace orvane::e2e

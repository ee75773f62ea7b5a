// Window, web view and application commands from a page in the real window: what the
// shipped page may ask and is refused, answers against the window's real size at scale
// 1 and 2, and a setter under a grant that allows it.

#include "../common/command_grants.h"
#include "app_harness.h"

#include <gtest/gtest.h>

namespace orvane::e2e {
namespace {

using nlohmann::json;

// Builds the JavaScript source of one call. Both parts are written as JSON, which quotes and
// escapes them into valid literals, so `invoke("plugin:app|name")` gives
// `__VOSSA_INTERNALS__.invoke("plugin:app|name", {})`. The default has to be an empty object
// because a default-constructed json would print as null.
std::string invoke(const std::string& command, const json& args = json::object()) {
    return "__VOSSA_INTERNALS__.invoke(" + json(command).dump() + ", " + args.dump() + ")";
}

// The web view's real viewport in device pixels, as the engine lays the page out.
constexpr const char* kViewport = "[innerWidth * devicePixelRatio, innerHeight * devicePixelRatio]";

// The viewport once it is `width` x `height` (layout follows a resize a few frames later),
// waiting a frame at a time for at most two seconds; then as it is.
std::string viewport_when(int width, int height) {
    const std::string wrong = "(v = " + std::string(kViewport) + ", v[0] !== " + std::to_string(width) +
                              " || v[1] !== " + std::to_string(height) + ")";
    return "(async () => { let v; for (let i = 0; i < 120 && " + wrong +
           "; i++) await new Promise((r) => requestAnimationFrame(r)); return " + kViewport + "; })()";
}

// Takes all three measurements in one run, so they describe the same window. The harness must
// already have been started with the matching scale; this helper only multiplies the expected
// numbers.
void expect_sizes_agree(AppHarness& h, int scale) {
    const int code = h.run({
        h.page_loaded("/blank.html"),
        h.evaluate("inner_size", invoke("plugin:window|inner_size")),
        h.evaluate("webview_size", invoke("plugin:webview|webview_size")),
        h.evaluate("viewport", kViewport),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    // The commands answer in physical pixels: the 1440 × 920 window is expected as 2880 × 1840 at
    // scale 2.
    const json expected = {{"width", 1440 * scale}, {"height", 920 * scale}};
    // The inner parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ(h.result("inner_size"), (json{{"ok", expected}}));
    EXPECT_EQ(h.result("webview_size"), (json{{"ok", expected}}));
    EXPECT_EQ(h.result("viewport"), (json{{"ok", {1440 * scale, 920 * scale}}}));
}

// No authority is passed, so the harness's default grant decides what is refused.
TEST(WindowCommands, the_shipped_page_gets_its_window_web_view_and_application_and_is_refused_setters) {
    AppHarness h({.page = "/blank.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    const std::pair<const char*, std::string> calls[] = {
        {"windows", invoke("plugin:window|get_all_windows")},
        {"webviews", invoke("plugin:webview|get_all_webviews")},
        {"version", invoke("plugin:app|version")},
        {"name", invoke("plugin:app|name")},
        {"identifier", invoke("plugin:app|identifier")},
        {"bundle_type", invoke("plugin:app|bundle_type")},
        {"framework", invoke("plugin:app|vossa_version")},
        {"nope", invoke("plugin:window|is_resizable", {{"label", "nope"}})},
        {"set_title", invoke("plugin:window|set_title", {{"value", "From the page"}})},
        {"activity", invoke("plugin:window|activity_name")},
    };
    // The page has to be loaded before anything is evaluated in it, so this step stays first.
    std::vector<AppHarness::Step> steps{h.page_loaded("/blank.html")};
    // Each name becomes the key under which `h.result` finds the answer below.
    for (const auto& [name, expression] : calls)
        steps.push_back(h.evaluate(name, expression));
    std::string title;
    // Read after the refused set_title call, so a title that changed in spite of the error would
    // be noticed.
    steps.push_back(h.call([&] { title = h.window()->title(); }));
    ASSERT_EQ(h.run(std::move(steps)), 0) << h.diagnostics();

    EXPECT_EQ(h.result("windows"), (json{{"ok", {"main"}}}));
    // The nested braces build an array holding one object, not an object: a web view is listed
    // together with the label of its window.
    EXPECT_EQ(h.result("webviews"), (json{{"ok", {{{"window_label", "main"}, {"label", "main"}}}}}));
    EXPECT_EQ(h.result("version"), (json{{"ok", "0.1.5"}}));
    EXPECT_EQ(h.result("name"), (json{{"ok", "Orvane"}}));
    EXPECT_EQ(h.result("identifier"), (json{{"ok", "com.orvane.app"}}));
    EXPECT_EQ(h.result("bundle_type"), (json{{"ok", "app"}}));
    EXPECT_EQ(h.result("framework"), (json{{"ok", "2.11.5"}}));
    // Three different failures follow: an unknown label fails the window lookup, set_title is
    // stopped by the ACL, and activity_name is reported as no command at all.
    EXPECT_EQ(h.result("nope"), (json{{"error", "window not found"}}));
    EXPECT_EQ(h.result("set_title"), (json{{"error", "Command plugin:window|set_title not allowed by ACL"}}));
    EXPECT_EQ(h.result("activity"), (json{{"error", "Command activity_name not found"}}));
    EXPECT_EQ(title, "Orvane");
}

TEST(WindowCommands, inner_and_web_view_sizes_match_the_real_viewport_at_scale_one) {
    AppHarness h({.page = "/blank.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    expect_sizes_agree(h, 1);
}

TEST(WindowCommands, inner_and_web_view_sizes_match_the_real_viewport_at_scale_two) {
    // Checked before the harness is made, because the scale can no longer change once GTK runs.
    // After another test in the same process this one is skipped, not failed.
    if (gtk_started())
        GTEST_SKIP() << "GTK reads GDK_SCALE when it starts; run this test in a process of its own";
    AppHarness h({.page = "/blank.html", .gdk_scale = 2});
    ASSERT_TRUE(h.ok()) << h.error();
    expect_sizes_agree(h, 2);
}

TEST(WindowCommands, set_title_under_a_grant_that_allows_it_changes_the_real_title) {
    // Differs from the shipped setup only in its authority, which is what turns the refusal of
    // set_title into a success.
    AppHarness h({.page = "/blank.html", .authority = testing::grant_commands("window", "set_title")});
    ASSERT_TRUE(h.ok()) << h.error();
    std::string title;
    // The title is read from the window object, not from the page, and the non-ASCII text also
    // shows that it survives the way through JSON and JavaScript.
    const int code = h.run({
        h.page_loaded("/blank.html"),
        h.evaluate("set_title", invoke("plugin:window|set_title", {{"value", "Réglages · Orvane"}})),
        h.call([&] { title = h.window()->title(); }),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    // A setter has nothing to return, so success is an "ok" that holds null.
    EXPECT_EQ(h.result("set_title"), (json{{"ok", nullptr}}));
    EXPECT_EQ(title, "Réglages · Orvane");
}

// The maximum size limits the content: neither the menu bar above it nor the borders of a
// client-side decorated window eat into it. (The shipped window's minimum is 390 × 640.)
TEST(WindowCommands, a_maximum_size_bounds_the_content_below_the_menu_bar) {
    AppHarness h(
        {.page = "/blank.html",
         .authority = testing::grant_commands("window", "set_max_size set_size inner_size outer_size")});
    ASSERT_TRUE(h.ok()) << h.error();
    const json limit = {{"Logical", {{"width", 800}, {"height", 700}}}};
    const int code = h.run({
        h.page_loaded("/blank.html"),
        h.evaluate("set_max_size", invoke("plugin:window|set_max_size", {{"value", limit}})),
        h.evaluate("set_size", invoke("plugin:window|set_size",
                                      {{"value", {{"Logical", {{"width", 1000}, {"height", 900}}}}}})),
        // Until the window manager has applied the limited size.
        h.until([&] {
            return h.window()->inner_size() == platform::PhysicalSize{800, 700};
        }),
        h.evaluate("inner_size", invoke("plugin:window|inner_size")),
        h.evaluate("outer_size", invoke("plugin:window|outer_size")),
        h.evaluate("viewport", viewport_when(800, 700)),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_EQ(h.result("set_max_size"), (json{{"ok", nullptr}}));
    EXPECT_EQ(h.result("inner_size"), (json{{"ok", {{"width", 800}, {"height", 700}}}}));
    EXPECT_EQ(h.result("viewport"), (json{{"ok", {800, 700}}}));
}

} // namespace
} // namespace orvane::e2e

// Zoom hotkeys in the real web view: with the window's setting on, Command with "-", "=",
// "+" and "0", and Control with the mouse wheel, step the page's zoom level and send it to
// the shell; with it off the page has no such keys.

#include "app_harness.h"

#include "app/window_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orvane::e2e {
namespace {

using nlohmann::json;

// Synthetic input for the page, one call per entry, then the levels sent to
// "plugin:webview|set_webview_zoom" and whether each wheel event's default was prevented.
constexpr const char* kPlayInput = R"((() => {
    const wheels = [];
    const key = (k, init) => document.body.dispatchEvent(
        new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...init }));
    const wheel = (init) => wheels.push(!window.dispatchEvent(
        new WheelEvent('mousewheel', { bubbles: true, cancelable: true, ...init })));
    for (let i = 0; i < 6; i++) key('-', { metaKey: true });
    key('0', { metaKey: true });
    for (let i = 0; i < 50; i++) key('=', { metaKey: true });
    key('+', { metaKey: true });
    key('0', { metaKey: true });
    key('+', { metaKey: true });
    // Neither the wrong modifier nor another key zooms.
    key('-', { ctrlKey: true });
    key('-', {});
    key('a', { metaKey: true });
    wheel({ ctrlKey: true, deltaY: -100 });
    wheel({ ctrlKey: true, deltaY: 100 });
    wheel({ ctrlKey: true, deltaY: 0 });
    wheel({ deltaY: -100 });
    return { levels: calls.filter((c) => c.command === 'plugin:webview|set_webview_zoom')
                          .map((c) => c.payload.value),
             others: calls.filter((c) => c.command !== 'plugin:webview|set_webview_zoom').length,
             wheels };
})())";

TEST(ZoomHotkeys, step_by_a_fifth_within_its_limits_and_reset_to_exactly_one) {
    AppHarness h({.page = "/builtin.html", .window = [](WindowConfig& w) { w.zoom_hotkeys_enabled = true; }});
    ASSERT_TRUE(h.ok()) << h.error();
    const int code = h.run({
        h.page_loaded("/builtin.html"),
        h.evaluate("zoom", kPlayInput),
        h.evaluate("first-answer", "calls[0].answer"),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();

    std::vector<double> levels = {0.8, 0.6, 0.4, 0.2, 0.2, 0.2, 1};
    for (int tenths = 12; tenths <= 100; tenths += 2)
        levels.push_back(tenths / 10.0);
    levels.insert(levels.end(), 5, 10.0); // the five presses past the top stay there
    levels.insert(levels.end(), {10, 1, 1.2, 1.4, 1.2, 1});
    const auto result = h.result("zoom");
    EXPECT_EQ(result["ok"]["levels"], json(levels)) << result.dump();
    EXPECT_EQ(result["ok"]["others"], 0);
    EXPECT_EQ(result["ok"]["wheels"], (json{true, true, true, false}));
    // The shipped grant leaves page zoom to the window's own keys: the shell refuses it.
    EXPECT_EQ(h.result("first-answer"),
              (json{{"ok",
                     {{"ok", false},
                      {"body", R"("Command plugin:webview|set_webview_zoom not allowed by ACL")"}}}}));
}

TEST(ZoomHotkeys, are_not_in_a_page_whose_window_leaves_them_off) {
    AppHarness h({.page = "/builtin.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    const int code = h.run({
        h.page_loaded("/builtin.html"),
        h.evaluate("zoom", kPlayInput),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_EQ(
        h.result("zoom"),
        (json{{"ok", {{"levels", json::array()}, {"others", 0}, {"wheels", {false, false, false, false}}}}}));
}

} // namespace
} // namespace orvane::e2e

// The whole shell in the real web view: window `main` from the shipped context, pointed at
// a page on http://localhost:3000, on a private 2880 x 1800 screen.

#include "app_harness.h"
#include "echo_plugin.h"

#include "manager/window_manager.h"
#include "windowing/window_creation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace orvane::e2e {
namespace {

using nlohmann::json;
using namespace orvane::platform;

struct Geometry {
    PhysicalSize inner_size;
    PhysicalSize outer_size;
    PhysicalPosition inner_position;
    PhysicalPosition outer_position;
    double scale = 0;
};

Geometry geometry_of(const Window& w) {
    return {w.inner_size(), w.outer_size(), w.inner_position(), w.outer_position(), w.scale_factor()};
}

TEST(Shell, opens_window_main_centred_with_the_bridge_in_place_before_the_page_and_exits_0_when_it_closes) {
    AppHarness h({.page = "/shell.html", .plugins = {echo_plugin()}});
    ASSERT_TRUE(h.ok()) << h.error();

    Geometry geometry;
    std::vector<std::string> windows_after_open;
    const std::string unparsable = "http://exa mple.com/";
    std::string url_after_unparsable;
    const int code = h.run({
        h.page_loaded("/shell.html"),
        h.wait_for("early"),
        h.evaluate("call",
                   "__VOSSA_INTERNALS__.invoke('plugin:notification|notify', {title: 'from the page'})"
                   ".then((r) => { document.getElementById('call').textContent = "
                   "'invoke answered ' + JSON.stringify(r); return r; })"),
        // Two frames later the answer is on screen.
        h.evaluate("painted", "new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))"),
        h.call([&] {
            geometry = geometry_of(*h.window());
            std::filesystem::create_directories(ORVANE_E2E_ARTIFACTS_DIR);
            save_screen_png(std::string(ORVANE_E2E_ARTIFACTS_DIR) + "/e2e-shell-window.png",
                            geometry.outer_position.x, geometry.outer_position.y,
                            static_cast<int>(geometry.outer_size.width),
                            static_cast<int>(geometry.outer_size.height));
        }),
        h.evaluate("open", "String(window.open('/other.html'))"),
        // Let a window, if one were made, appear.
        h.pause(std::chrono::milliseconds(300)),
        h.call([&] { windows_after_open = window_table(h.app()).labels(); }),
        h.call([&] { h.webview()->load_url(unparsable); }),
        h.until([&] { return h.webview()->url() == unparsable; }),
        h.call([&] { url_after_unparsable = h.webview()->url(); }),
        h.call([&] { request_close(h.app(), "main"); }),
        // The loop ends by itself when the last window is gone.
        [] { return false; },
    });

    EXPECT_EQ(code, 0) << "closing the last window ends the loop with 0\n" << h.diagnostics();

    // 1440 x 920 centred on the 2880 x 1800 display at scale 1: ((2880 - 1440) / 2,
    // (1800 - 920) / 2). The title bar overlays the page; the application menu bar sits
    // above it, and the window grows by the bar so the page keeps its size.
    EXPECT_EQ(geometry.scale, 1.0);
    EXPECT_EQ(geometry.inner_size, (PhysicalSize{1440, 920}));
    const int32_t menu_bar = static_cast<int32_t>(geometry.outer_size.height) - 920;
    EXPECT_GT(menu_bar, 0);
    EXPECT_EQ(geometry.outer_size.width, 1440u);
    EXPECT_EQ(geometry.outer_position, (PhysicalPosition{720, 440}));
    EXPECT_EQ(geometry.inner_position,
              (PhysicalPosition{geometry.outer_position.x, geometry.outer_position.y + menu_bar}));

    // The page's first script found the runtime, read-only on `window`.
    EXPECT_EQ(h.result("early"), (json{{"internals", "object"},
                                       {"invoke", "function"},
                                       {"isVossa", true},
                                       {"writable", false},
                                       {"configurable", false},
                                       {"window", "main"}}));

    // The call went over the "ipc" scheme: a POST with its JSON body and the page's origin.
    EXPECT_EQ(h.result("call"), (json{{"ok", {{"json", {{"title", "from the page"}}}}}}));
    const auto requests = h.scheme_requests();
    const auto post = std::find_if(requests.begin(), requests.end(),
                                   [](const SchemeRequest& r) { return r.method == "POST"; });
    ASSERT_NE(post, requests.end());
    EXPECT_EQ(post->url, "ipc://localhost/plugin%3Anotification%7Cnotify");
    EXPECT_EQ(json::parse(post->body), (json{{"title", "from the page"}}));
    EXPECT_EQ(post->header("Origin"), "http://localhost:3000");
    EXPECT_EQ(post->header("Content-Type"), "application/json");
    EXPECT_TRUE(h.script_messages().empty()) << "nothing took the message path";

    // window.open made no window.
    EXPECT_EQ(h.result("open"), (json{{"ok", "null"}}));
    EXPECT_EQ(windows_after_open, (std::vector<std::string>{"main"}));

    // The shell let the unparsable URL through to WebKit.
    EXPECT_EQ(url_after_unparsable, unparsable);
}

TEST(Shell, centres_window_main_by_physical_pixels_at_scale_two_even_when_it_is_taller_than_the_display) {
    if (gtk_started())
        GTEST_SKIP() << "GTK reads GDK_SCALE when it starts; run this test in a process of its own";
    AppHarness h({.page = "/shell.html", .gdk_scale = 2});
    ASSERT_TRUE(h.ok()) << h.error();

    std::optional<Geometry> geometry;
    std::optional<Display> display;
    const int code = h.run({
        h.wait_for("early"),
        h.call([&] {
            geometry = geometry_of(*h.window());
            display = h.platform().primary_display();
        }),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    ASSERT_TRUE(display);
    ASSERT_TRUE(geometry);

    // The display is 2880 x 1800 physical, 1440 x 900 logical; the window is 2880 x 1840
    // physical, so centring gives ((2880 - 2880) / 2, (1800 - 1840) / 2) = (0, -20).
    EXPECT_EQ(display->scale_factor, 2.0);
    EXPECT_EQ(display->frame, (PhysicalRect{{0, 0}, {2880, 1800}}));
    EXPECT_EQ(geometry->scale, 2.0);
    EXPECT_EQ(geometry->inner_size, (PhysicalSize{2880, 1840}));
    EXPECT_EQ(geometry->outer_position, (PhysicalPosition{0, -20}));
}

} // namespace
} // namespace orvane::e2e

#include "../app/test_app.h"

#include "ipc/page_scripts.h"
#include "manager/window_manager.h"
#include "windowing/window_creation.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;
namespace pf = orvane::platform;
namespace hl = orvane::platform::headless;

namespace {

// The URL is marked external, so it reaches the web view as written instead of being resolved
// against the application base.
WindowConfig entry(std::string label, std::string url = "http://localhost:3000/") {
    WindowConfig c;
    c.label = std::move(label);
    c.url = WebviewUrl::external(std::move(url));
    return c;
}

struct Emitted {
    std::string window, event;
    nlohmann::json payload;
};

// A shell with no configured window, recording every built-in event it emits.
struct ManagerFixture : ::testing::Test {
    TestShell shell{context_with_windows({})};
    std::vector<Emitted> emitted;
    AppHandle app = shell.handle();

    ManagerFixture() {
        // Installed in the constructor, before a test body can create a window, so the creation
        // events are recorded as well.
        app.internals().emit_window_event = [this](const std::string& w, const std::string& e,
                                                   const nlohmann::json& p) {
            emitted.push_back({w, e, p});
        };
    }
    std::vector<std::string> event_names() const {
        std::vector<std::string> out;
        for (const auto& e : emitted)
            out.push_back(e.event);
        return out;
    }
    // The label must belong to an existing web view, because the result is dereferenced without a
    // check. The static cast relies on the test shell running on the headless platform.
    hl::HeadlessWebView& webview(std::string_view label) {
        return *static_cast<hl::HeadlessWebView*>(webview_table(app).native(label));
    }
};

} // namespace

TEST(Label, allows_alphanumerics_dash_slash_colon_and_underscore_only) {
    // Letters outside ASCII count as alphanumeric, so the check has to work on whole characters:
    // `ñ` and `窓` take several bytes each and still pass.
    for (const char* ok : {"main", "a-b/c:d_e", "Fenster2", "ventana_ñ", "窓"})
        EXPECT_TRUE(check_label(ok)) << ok;
    // The last entry is a lone byte that is not valid UTF-8; it gets the same message as a plain
    // space.
    for (const char* bad : {"a b", "a.b", "a#b", "tab\t", "\xff"}) {
        auto r = check_label(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error().message,
                  "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.");
    }
}

TEST_F(ManagerFixture, creates_registers_and_announces_a_window_with_its_web_view) {
    ASSERT_TRUE(create_window(app, entry("settings")));
    EXPECT_EQ(window_table(app).labels(), std::vector<std::string>{"settings"});
    EXPECT_EQ(webview_table(app).window_of("settings"), "settings");
    // The order matters here: the window is announced before the web view inside it.
    EXPECT_EQ(event_names(), (std::vector<std::string>{"vossa://window-created", "vossa://webview-created"}));
    auto& wv = webview("settings");
    EXPECT_EQ(wv.url(), "http://localhost:3000/");
    EXPECT_EQ(wv.attributes().custom_schemes, (std::vector<std::string>{"vossa", "ipc"}));
}

TEST_F(ManagerFixture,
       built_in_plugin_scripts_come_path_event_window_webview_and_zoom_keys_last_only_when_on) {
    auto zooming = entry("zooming");
    zooming.zoom_hotkeys_enabled = true;
    ASSERT_TRUE(create_window(app, entry("plain")));
    ASSERT_TRUE(create_window(app, zooming));
    // Both windows exist before these references are taken, and both stay open while the
    // references are in use.
    const auto& plain = webview("plain").attributes().user_scripts;
    const auto& zoom = webview("zooming").attributes().user_scripts;

    // Gives the index of the first wrapped script containing the marker, or `plain.size()` when
    // there is none.
    auto position = [&](std::string_view marker) {
        auto found = std::find_if(plain.begin(), plain.end(), [&](const pf::UserScript& s) {
            return s.source.starts_with("(function () { ") && s.source.find(marker) != std::string::npos;
        });
        return found - plain.begin();
    };
    const auto path = position("'path'");
    const auto event = position("__VOSSA_EVENT_PLUGIN_INTERNALS__");
    const auto drag = position("data-vossa-drag-region");
    const auto print = position("window.print =");
    EXPECT_LT(path, event);
    EXPECT_LT(event, drag);
    EXPECT_LT(drag, print);
    // This closes the chain of comparisons: as the last index is below the size and the others are
    // smaller still, all four scripts were found, not merely ordered.
    EXPECT_LT(print, static_cast<std::ptrdiff_t>(plain.size()));

    // One more script, sitting at the back, is the whole difference in count, so the index found
    // in `plain` is reused for `zoom` below.
    ASSERT_EQ(zoom.size(), plain.size() + 1);
    EXPECT_EQ(zoom.back().source, ipc::zoom_hotkey_script());
    EXPECT_TRUE(zoom.back().main_frame_only);
    EXPECT_TRUE(std::none_of(plain.begin(), plain.end(),
                             [](const pf::UserScript& s) { return s.source == ipc::zoom_hotkey_script(); }));
    // A leftover placeholder would mean that a script was injected without its values filled in.
    for (const auto& s : zoom)
        EXPECT_EQ(s.source.find("__TEMPLATE_"), std::string::npos) << s.source;
    // The platform name is embedded as a JSON string inside a JavaScript string, hence the two
    // layers of quotes.
    EXPECT_NE(zoom[drag].source.find(R"(JSON.parse('"macos"'))"), std::string::npos);
    EXPECT_NE(zoom.back().source.find(R"(JSON.parse('"macos"'))"), std::string::npos);
}

TEST_F(ManagerFixture, refuses_bad_and_taken_labels_and_data_urls_without_registering_anything) {
    ASSERT_TRUE(create_window(app, entry("one")));
    struct Case {
        WindowConfig config;
        const char* error;
    };
    // The upper-case `DATA:` entry shows that the scheme is matched without regard to case. Both
    // data URL entries use the free label `two`, so the URL is what gets them refused.
    const Case cases[] = {
        {entry("one"), "a window with label `one` already exists"},
        {entry("two words"),
         "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`."},
        {entry("two", "data:text/html,<p>hi"),
         "data URLs are not supported without the `webview-data-url` feature."},
        {entry("two", "DATA:text/plain,x"),
         "data URLs are not supported without the `webview-data-url` feature."},
    };
    for (const auto& c : cases) {
        auto r = create_window(app, c.config);
        ASSERT_FALSE(r) << c.config.label;
        EXPECT_EQ(r.error().message, c.error);
    }
    // This label and URL are acceptable, so creation gets as far as the web view before failing.
    // The table checks below then prove that the window does not stay registered without its web
    // view.
    shell.platform.fail_next_webview("web view failed");
    auto r = create_window(app, entry("three"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "web view failed");
    EXPECT_EQ(window_table(app).labels(), std::vector<std::string>{"one"});
    EXPECT_EQ(webview_table(app).labels(), std::vector<std::string>{"one"});
}

TEST_F(ManagerFixture, application_paths_resolve_against_the_application_base) {
    WindowConfig c = entry("app");
    // The leading slash must not double the one after the host; the second check covers a path
    // without a slash, which gains one.
    c.url = WebviewUrl::app("/pages/index.html");
    ASSERT_TRUE(create_window(app, c));
    EXPECT_EQ(webview("app").url(), "https://app.orvane.com/pages/index.html");
    EXPECT_EQ(resolve_webview_url(WebviewUrl::app("index.html"), kOwnSchemeOrigin),
              "vossa://localhost/index.html");
}

TEST_F(ManagerFixture, a_prevented_close_request_keeps_the_window_and_an_unprevented_one_destroys_it) {
    ASSERT_TRUE(create_window(app, entry("main")));
    ASSERT_TRUE(create_window(app, entry("other")));
    bool prevent = true;
    std::vector<std::string> asked;
    // The listener reads `prevent` by reference, so changing the variable changes the next answer.
    // Returning true keeps the window.
    app.internals().close_requested_listener = [&](const std::string& label) {
        asked.push_back(label);
        return prevent;
    };
    request_close(app, "main");
    // Pending platform work is run before the tables are checked, so the result does not depend on
    // when the request is carried out.
    shell.platform.drain();
    EXPECT_TRUE(window_table(app).contains("main"));

    prevent = false;
    request_close(app, "main");
    shell.platform.drain();
    // The listener is asked once per request, and the second request is not skipped because the
    // first was refused.
    EXPECT_EQ(asked, (std::vector<std::string>{"main", "main"}));
    EXPECT_FALSE(window_table(app).contains("main"));
    EXPECT_FALSE(webview_table(app).contains("main"));
    EXPECT_EQ(event_names().back(), "vossa://destroyed");
    EXPECT_EQ(emitted.back().window, "main");
    EXPECT_TRUE(window_table(app).contains("other"));
}

TEST_F(ManagerFixture, native_window_happenings_become_built_in_events) {
    ASSERT_TRUE(create_window(app, entry("main")));
    auto* window = static_cast<hl::HeadlessWindow*>(window_table(app).native("main"));
    // Drops the creation events, so `emitted[0]` is the resize and `emitted[4]` the theme change.
    emitted.clear();
    window->simulate(pf::window_event::Resized{{100, 200}});
    window->simulate(pf::window_event::Moved{{5, 6}});
    window->simulate(pf::window_event::Focused{true});
    window->simulate(pf::window_event::Focused{false});
    window->simulate(pf::window_event::ThemeChanged{pf::Theme::Dark});
    // The two focus happenings differ in their flag alone and come out under separate event names.
    EXPECT_EQ(event_names(), (std::vector<std::string>{"vossa://resize", "vossa://move", "vossa://focus",
                                                       "vossa://blur", "vossa://theme-changed"}));
    EXPECT_EQ(emitted[0].payload, (nlohmann::json{{"width", 100}, {"height", 200}}));
    EXPECT_EQ(emitted[4].payload, "dark");
}

TEST_F(ManagerFixture, dropped_files_become_drag_events_and_never_reach_the_page) {
    ASSERT_TRUE(create_window(app, entry("main")));
    emitted.clear();
    auto& wv = webview("main");
    // Each push must return true, which is how the headless web view reports that the drag was
    // handled and kept from the page.
    EXPECT_TRUE(wv.push_drag(pf::drag_event::Enter{{"/tmp/a.txt"}, {10, 20}}));
    EXPECT_TRUE(wv.push_drag(pf::drag_event::Over{{11, 21}}));
    EXPECT_TRUE(wv.push_drag(pf::drag_event::Drop{{"/tmp/a.txt"}, {12, 22}}));
    EXPECT_TRUE(wv.push_drag(pf::drag_event::Leave{}));
    EXPECT_EQ(event_names(), (std::vector<std::string>{"vossa://drag-enter", "vossa://drag-over",
                                                       "vossa://drag-drop", "vossa://drag-leave"}));
    // Index 2 is the drop, after enter and over. Its position must be the drop's own 12, 22 and
    // not the 10, 20 of the enter.
    EXPECT_EQ(emitted[2].payload["paths"], nlohmann::json::array({"/tmp/a.txt"}));
    EXPECT_EQ(emitted[2].payload["position"], (nlohmann::json{{"x", 12}, {"y", 22}}));
}

TEST(Navigation, unparsable_urls_pass_and_the_first_plugin_answering_false_blocks) {
    // Declared before the shell, so it outlives the plugin that captures it by reference.
    std::vector<std::string> asked;
    auto guard = PluginBuilder("deep-link")
                     .on_navigation([&](const WebviewRef&, const std::string& url) {
                         asked.push_back(url);
                         return url.find("blocked") == std::string::npos;
                     })
                     .build();
    TestShell shell(context_with_windows({}), {guard});
    auto app = shell.handle();
    ASSERT_TRUE(create_window(app, entry("main")));
    auto& wv = *static_cast<hl::HeadlessWebView*>(webview_table(app).native("main"));
    EXPECT_TRUE(wv.navigate("not a url"));
    EXPECT_TRUE(wv.navigate("https://example.com/ok"));
    EXPECT_FALSE(wv.navigate("https://example.com/blocked"));
    // The unparsable text is absent because it passed without the plugin being asked. The window's
    // initial URL is absent too.
    EXPECT_EQ(asked, (std::vector<std::string>{"https://example.com/ok", "https://example.com/blocked"}));
    // A blocked navigation leaves the web view at the last URL that was let through.
    EXPECT_EQ(wv.url(), "https://example.com/ok");
}

TEST(Placement, centring_uses_the_display_containing_the_requested_position) {
    pf::Display left{"left", {{0, 0}, {2880, 1800}}, {{0, 50}, {2880, 1750}}, 2.0};
    pf::Display right{"right", {{2880, 0}, {1920, 1080}}, {{2880, 0}, {1920, 1040}}, 1.0};
    WindowConfig c;
    c.width = 800;
    c.height = 600;
    c.center = true;
    c.x = 3000;
    c.y = 100;
    // The point 3000, 100 lies in the right display, which spans 2880 to 4800 horizontally,
    // although the left one is passed as the primary.
    auto display = choose_display({left, right}, left, pf::LogicalPosition{*c.x, *c.y});
    ASSERT_TRUE(display);
    EXPECT_EQ(display->name, "right");
    auto a = window_attributes(c, display);
    // Centring uses the full display, not its work area: (1920 - 800) / 2 = 560 is added to the
    // display's left edge, and (1080 - 600) / 2 = 240. The work area height of 1040 would give
    // 220.
    EXPECT_EQ(a.position, (pf::LogicalPosition{2880 + 560, 240}));

    // No position: the primary display; the shipped 1440 × 920 window on a 2× display.
    c.x.reset();
    c.y.reset();
    c.width = 1440;
    c.height = 920;
    a = window_attributes(c, choose_display({left, right}, left, std::nullopt));
    // The 2880 × 1800 display is 1440 × 900 in logical units at scale 2, so x is 0 and y is (900 -
    // 920) / 2 = -10. The negative value is kept, not clamped to the top edge.
    EXPECT_EQ(a.position, (pf::LogicalPosition{0, -10}));
}

TEST(Placement, prevent_overflow_shrinks_the_window_to_the_work_area_less_the_margin) {
    pf::Display d{"d", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1040}}, 1.0};
    WindowConfig c;
    c.width = 2500;
    c.height = 2000;
    c.prevent_overflow = PreventOverflow{OverflowMargin{20, 40}};
    auto a = window_attributes(c, d);
    // The margin is taken off once per axis, from the work area: 1920 - 20 = 1900 and 1040 - 40 =
    // 1000. The full height of 1080 would give 1040.
    EXPECT_EQ(a.inner_size, (pf::LogicalSize{1900, 1000}));
    // An explicit false is a set value that still turns the limit off, so the requested size comes
    // back unchanged.
    c.prevent_overflow = PreventOverflow{false};
    EXPECT_EQ(window_attributes(c, d).inner_size, (pf::LogicalSize{2500, 2000}));
}

// A Wayland output is listed before the compositor has described it: a display of no size
// says nothing about room, so it shrinks no window to nothing.
TEST(Placement, prevent_overflow_leaves_the_size_alone_on_a_display_that_has_no_size_yet) {
    pf::Display unknown{"unknown", {{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}, 1.0};
    WindowConfig c;
    c.width = 800;
    c.height = 600;
    c.prevent_overflow = PreventOverflow{true};
    EXPECT_EQ(window_attributes(c, unknown).inner_size, (pf::LogicalSize{800, 600}));
}

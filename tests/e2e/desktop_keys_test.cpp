// Keys and windows as a Linux desktop has them: the page keeps its own keys (Ctrl+F is
// its Find), F11 asks for full screen, Ctrl+H hides the application as minimized windows,
// and launching the program again brings the running one forward. The private X server
// has no window manager, so what the shell asks of one is read from the root window.

#include "app_harness.h"
#include "keyboard.h"
#include "session_bus.h"
#include "wm_requests.h"

#include "shell/plugin_order.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::e2e {
namespace {

using nlohmann::json;

// Reports every key the page's own handler gets.
constexpr const char* kKeyPage =
    "<!doctype html><script src='/__e2e/report.js'></script>"
    "<script>addEventListener('keydown', (e) => e2eReport('key', {key: e.key, ctrl: e.ctrlKey}));</script>"
    "<input id='field' autofocus>";

// The same, and keeps Ctrl+H for itself, as an editor's Find and Replace does.
constexpr const char* kKeepingPage = "<!doctype html><script src='/__e2e/report.js'></script>"
                                     "<script>addEventListener('keydown', (e) => {"
                                     "  if (e.ctrlKey && e.key === 'h') e.preventDefault();"
                                     "  e2eReport('key', {key: e.key, ctrl: e.ctrlKey});"
                                     "});</script>"
                                     "<input id='field' autofocus>";

AppHarness::Step requested(WindowManagerRequests& wm, std::string request) {
    return [&wm, request] {
        const auto seen = wm.seen();
        return std::find(seen.begin(), seen.end(), request) != seen.end();
    };
}

TEST(DesktopKeys, ctrl_f_reaches_the_pages_own_handler_and_f11_asks_for_full_screen) {
    AppHarness h({.page = "/keys.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    h.serve("/keys.html", kKeyPage);
    Keyboard keyboard;
    ASSERT_EQ(keyboard.open(), "");
    WindowManagerRequests wm;
    ASSERT_EQ(wm.open(), "");
    const int code = h.run({
        h.page_loaded("/keys.html"),
        h.call([&] { h.webview()->focus(); }),
        h.call([&] { keyboard.control_chord("f"); }),
        [&h] {
            const auto keys = h.reports("key");
            return std::find(keys.begin(), keys.end(), json{{"key", "f"}, {"ctrl", true}}) != keys.end();
        },
        h.call([&] { keyboard.tap("F11"); }),
        requested(wm, "_NET_WM_STATE add _NET_WM_STATE_FULLSCREEN"),
    });
    EXPECT_EQ(code, 0) << h.diagnostics();
}

TEST(DesktopKeys, a_key_the_page_handles_never_reaches_the_menu) {
    AppHarness h({.page = "/keys.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    h.serve("/keys.html", kKeepingPage);
    Keyboard keyboard;
    ASSERT_EQ(keyboard.open(), "");
    WindowManagerRequests wm;
    ASSERT_EQ(wm.open(), "");
    const int code = h.run({
        h.page_loaded("/keys.html"),
        h.call([&] { h.webview()->focus(); }),
        [&h] { return h.window()->is_focused(); },
        h.call([&] { keyboard.control_chord("h"); }),
        // The page answers keys in order, so once F11 has reached the menu, Ctrl+H has
        // been decided.
        h.call([&] { keyboard.tap("F11"); }),
        requested(wm, "_NET_WM_STATE add _NET_WM_STATE_FULLSCREEN"),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    const auto keys = h.reports("key");
    EXPECT_NE(std::find(keys.begin(), keys.end(), json{{"key", "h"}, {"ctrl", true}}), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), json{{"key", "F11"}, {"ctrl", false}}), keys.end())
        << "the page sees a menu's key too";
    const auto seen = wm.seen();
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "WM_CHANGE_STATE iconic"), seen.end())
        << "hidden all the same";
}

TEST(DesktopKeys, ctrl_h_minimizes_and_a_second_launch_restores_and_focuses_the_main_window) {
    PrivateSessionBus bus;
    if (auto failed = bus.start(); !failed.empty())
        GTEST_SKIP() << "needs a session bus: " << failed;
    AppHarness h({.page = "/keys.html", .plugins = service_plugins()});
    ASSERT_TRUE(h.ok()) << h.error();
    h.serve("/keys.html", kKeyPage);
    ASSERT_EQ(h.platform().single_instance().claim("com.orvane.app", {}), platform::InstanceRole::Primary);
    Keyboard keyboard;
    ASSERT_EQ(keyboard.open(), "");
    WindowManagerRequests wm;
    ASSERT_EQ(wm.open(), "");
    GtkWidget* elsewhere = nullptr;
    pid_t second = -1;
    int second_status = -1;
    const int code = h.run({
        h.page_loaded("/keys.html"),
        h.call([&] { h.webview()->focus(); }),
        [&h] { return h.window()->is_focused(); },
        h.call([&] { keyboard.control_chord("h"); }),
        requested(wm, "WM_CHANGE_STATE iconic"),
        // Another window takes the focus, as the user's next application would.
        h.call([&] {
            elsewhere = gtk_window_new(GTK_WINDOW_TOPLEVEL);
            gtk_widget_show(elsewhere);
            gtk_window_present(GTK_WINDOW(elsewhere));
        }),
        [&h] { return !h.window()->is_focused(); },
        h.call([&] {
            second = ::fork();
            if (second == 0) {
                ::execl(ORVANE_E2E_SHELL, ORVANE_E2E_SHELL, static_cast<char*>(nullptr));
                ::_exit(127);
            }
        }),
        [&] { return ::waitpid(second, &second_status, WNOHANG) == second; },
        [&h] { return h.window()->is_focused() && !h.window()->is_minimized(); },
        h.call([&] { gtk_widget_destroy(elsewhere); }),
    });
    EXPECT_EQ(code, 0) << h.diagnostics();
    EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0) << second_status;
}

} // namespace
} // namespace orvane::e2e

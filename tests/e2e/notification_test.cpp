// Notifications from a page in the real web view reach a real notification daemon
// (dunst) on a private session bus: the page's replaced Notification API, the
// permission it reports, and what the daemon shows.

#include "app_harness.h"
#include "session_bus.h"

#include "shell/plugin_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace orvane::e2e {
namespace {

using nlohmann::json;

json ok(json value) {
    return json{{"ok", std::move(value)}};
}

// Starts the bus and the daemon, or says why the test cannot run.
std::string start_services(PrivateSessionBus& bus, NotificationDaemon& daemon) {
    if (auto failed = bus.start(); !failed.empty())
        return failed;
    return daemon.start();
}

TEST(Notifications, a_page_notification_reaches_the_daemon_and_permission_follows_the_shell) {
    PrivateSessionBus bus;
    NotificationDaemon daemon;
    if (auto failed = start_services(bus, daemon); !failed.empty())
        GTEST_SKIP() << "needs a session bus and a notification daemon: " << failed;

    // A page script injected right after the notification script sees the permission
    // before any answer of the shell can have arrived.
    auto plugins = service_plugins();
    plugins.push_back(PluginBuilder("e2e-permission-at-start")
                          .js_init_script("window.permissionAtStart = Notification.permission")
                          .build());
    AppHarness h({.page = "/notify.html", .plugins = plugins});
    ASSERT_TRUE(h.ok()) << h.error();
    const int code = h.run({
        h.page_loaded("/notify.html"),
        h.wait_for("early"),
        h.evaluate("settled", "permissionSettled()"),
        h.evaluate("assigned", "assignPermission()"),
        h.evaluate("requested", "Notification.requestPermission().then((r) => [r, Notification.permission])"),
        h.evaluate("constructed", "construct()"),
        [&] { return daemon.received() >= 3; },
    });
    ASSERT_EQ(code, 0) << h.diagnostics();

    EXPECT_EQ(h.result("early"), json("default")) << "the probe has not answered yet";
    EXPECT_EQ(h.result("settled"), ok("granted"));
    EXPECT_EQ(h.result("assigned"), ok({{"message", "Readonly property"}, {"permission", "granted"}}));
    EXPECT_EQ(h.result("requested"), ok({"granted", "granted"}));
    EXPECT_EQ(h.result("constructed"),
              ok({{"instance", json::array()},
                  {"close", "undefined"},
                  {"untitledOptions", {{"frozen", true}, {"hasTitle", true}}},
                  {"caller", {{"frozen", true}, {"title", "With options"}, {"tag", "kept"}}}}));

    // No desktop entry for the application is installed in the test's home, so the
    // process posts under its own name. Each notification is posted by a task of its
    // own, so they may arrive in any order.
    const std::vector<json> expected = {
        {{"summary", "Hi"}, {"body", ""}, {"appname", "e2e_app"}},
        {{"summary", "Orvane"}, {"body", "x"}, {"appname", "e2e_app"}},
        {{"summary", "With options"}, {"body", ""}, {"appname", "e2e_app"}},
    };
    auto received = daemon.notifications();
    std::sort(received.begin(), received.end(),
              [](const json& a, const json& b) { return a["summary"] < b["summary"]; });
    EXPECT_EQ(received, expected);
}

TEST(Notifications, an_installed_desktop_entry_makes_the_application_id_the_identity) {
    PrivateSessionBus bus;
    NotificationDaemon daemon;
    if (auto failed = start_services(bus, daemon); !failed.empty())
        GTEST_SKIP() << "needs a session bus and a notification daemon: " << failed;
    const char* data_home = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(data_home);
    std::filesystem::create_directories(std::string(data_home) + "/applications");
    // The desktop counts an entry only when its program exists.
    std::ofstream(std::string(data_home) + "/applications/com.orvane.app.desktop")
        << "[Desktop Entry]\nType=Application\nName=Orvane\nExec=" << ORVANE_E2E_SHELL << " %U\n";

    AppHarness h({.page = "/notify.html", .plugins = service_plugins()});
    ASSERT_TRUE(h.ok()) << h.error();
    const int code = h.run({
        h.page_loaded("/notify.html"),
        h.evaluate("notify",
                   "__VOSSA_INTERNALS__.invoke('plugin:notification|notify', {options: {title: 'T', "
                   "body: 'a < b & c'}})"),
        [&] { return daemon.received() >= 1; },
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_EQ(h.result("notify"), ok(nullptr));
    // dunst reads bodies as markup, so the text reaches it escaped and is shown as written.
    EXPECT_EQ(
        daemon.notifications(),
        (std::vector<json>{{{"summary", "T"}, {"body", "a &lt; b &amp; c"}, {"appname", "com.orvane.app"}}}));
}

TEST(Notifications, without_a_daemon_notify_fails_with_a_clear_text_and_the_shell_keeps_running) {
    PrivateSessionBus bus;
    if (auto failed = bus.start(); !failed.empty())
        GTEST_SKIP() << "needs a session bus: " << failed;

    AppHarness h({.page = "/notify.html", .plugins = service_plugins()});
    ASSERT_TRUE(h.ok()) << h.error();
    const int code = h.run({
        h.page_loaded("/notify.html"),
        h.evaluate("notify",
                   "__VOSSA_INTERNALS__.invoke('plugin:notification|notify', {options: {title: 'T'}})"),
        h.evaluate("after", "__VOSSA_INTERNALS__.invoke('plugin:notification|request_permission')"),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_EQ(
        h.result("notify"),
        (json{
            {"error",
             "no notification service on the desktop session: nothing owns org.freedesktop.Notifications"}}));
    EXPECT_EQ(h.result("after"), ok("granted"));
}

} // namespace
} // namespace orvane::e2e

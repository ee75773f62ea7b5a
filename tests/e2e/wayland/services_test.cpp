// The page's desktop services on Wayland: an outward link clicked with the compositor's
// pointer goes to the desktop's launcher (a recording xdg-open first on PATH), a second
// launch hands its deep links to the running shell over the private session bus, and a
// page's notification reaches the session's notification service. That service is a
// recording stand-in here: the desktops' daemons (dunst) draw through layer-shell or X11,
// neither of which weston has.

#include "app_harness.h"
#include "recording_opener.h"
#include "session_bus.h"
#include "wayland_fixture.h"
#include "wayland_steps.h"

#include "shell/plugin_order.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::e2e {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// org.freedesktop.Notifications on the private bus, answering in the test's main loop
// (the shell's loop): it takes each Notify and keeps its application name, summary and
// body.
class RecordingNotifications {
  public:
    // "" once the name is owned, else why not.
    std::string start(const std::string& address) {
        // Each step leaves what it made in a member, so the destructor can release a start that
        // stopped halfway.
        GError* error = nullptr;
        // This opens a connection of its own instead of GLib's shared one. The message bus flag
        // makes it register with the bus and get a unique name, which RequestName needs.
        m_bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!m_bus)
            return take(error);
        m_info = g_dbus_node_info_new_for_xml(kInterface, &error);
        if (!m_info)
            return take(error);
        static const GDBusInterfaceVTable vtable = {&RecordingNotifications::on_call, nullptr, nullptr, {}};
        // Registered before the name is requested, so a client that sees the name owned finds the
        // object there. Calls are dispatched in the main context that is current here, so they are
        // answered only while that loop runs. `this` is passed without a reference and must
        // outlive the registration.
        m_object = g_dbus_connection_register_object(m_bus, "/org/freedesktop/Notifications",
                                                     m_info->interfaces[0], &vtable, this, nullptr, &error);
        if (!m_object)
            return take(error);
        GVariant* reply = g_dbus_connection_call_sync(
            m_bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* do not queue */),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (!reply)
            return take(error);
        // 1 means this connection is now the primary owner. With queueing refused, a name held by
        // another connection gives a different number at once.
        guint32 outcome = 0;
        g_variant_get(reply, "(u)", &outcome);
        g_variant_unref(reply);
        return outcome == 1 ? "" : "the name org.freedesktop.Notifications was taken";
    }
    ~RecordingNotifications() {
        // The object goes first, so that no further call is dispatched to this recorder, then the
        // connection is closed. Zero and null mark what `start` never reached.
        if (m_object)
            g_dbus_connection_unregister_object(m_bus, m_object);
        if (m_info)
            g_dbus_node_info_unref(m_info);
        if (m_bus) {
            g_dbus_connection_close_sync(m_bus, nullptr, nullptr);
            g_object_unref(m_bus);
        }
    }
    const std::vector<json>& received() const { return m_received; }

  private:
    // GDBus checks incoming calls against this description and refuses unknown methods or wrong
    // argument types itself. That lets `on_call` unpack without checks, so the arguments here and
    // its format string must change together.
    static constexpr const char* kInterface = R"(<node><interface name="org.freedesktop.Notifications">
      <method name="GetCapabilities"><arg type="as" direction="out"/></method>
      <method name="Notify"><arg type="s" direction="in"/><arg type="u" direction="in"/>
        <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
        <arg type="as" direction="in"/><arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
        <arg type="u" direction="out"/></method>
    </interface></node>)";

    // Takes ownership of the error: the message is copied before the error is freed.
    static std::string take(GError* error) {
        std::string text = error ? error->message : "failed";
        g_clear_error(&error);
        return text;
    }

    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* recorder = static_cast<RecordingNotifications*>(self);
        if (g_strcmp0(method, "GetCapabilities") == 0) {
            // The list holds only its terminator, so the reply is an empty array: no optional
            // capabilities.
            const gchar* none[] = {nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", none));
            return;
        }
        // Only Notify is left at this point. The & formats borrow the strings from `parameters`,
        // and the json entry copies them, so nothing dangles after the reply. The null places skip
        // the arguments the test does not compare.
        const gchar* app = nullptr;
        const gchar* summary = nullptr;
        const gchar* body = nullptr;
        g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, nullptr, nullptr, &summary, &body, nullptr,
                      nullptr, nullptr);
        recorder->m_received.push_back({{"appname", app}, {"summary", summary}, {"body", body}});
        // The count after the push serves as the notification id: the first gets 1, the second 2,
        // and none gets 0.
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("(u)", static_cast<guint32>(recorder->m_received.size())));
    }

    GDBusConnection* m_bus = nullptr;
    GDBusNodeInfo* m_info = nullptr;
    // GDBus never hands out 0 as a registration id, so it stands for no object.
    guint m_object = 0;
    // One entry for each Notify, in order of arrival.
    std::vector<json> m_received;
};

using WaylandServices = WaylandDesktop;

TEST_F(WaylandServices, links_open_outside_deep_links_reach_the_running_shell_and_notifications_are_posted) {
    // The order matters: the recorder needs the bus's address, and both it and the opener are in
    // place before the harness is made. Destruction runs in reverse, so the harness goes while the
    // bus still exists.
    PrivateSessionBus bus;
    ASSERT_EQ(bus.start(), "");
    RecordingNotifications notifications;
    ASSERT_EQ(notifications.start(bus.address()), "");
    RecordingOpener opener;
    AppHarness h({.page = "/links.html", .plugins = service_plugins()});
    ASSERT_TRUE(h.ok()) << h.error();
    // This process takes the primary role, so the process launched further down finds a running
    // instance to hand its link to.
    ASSERT_EQ(h.platform().single_instance().claim("com.orvane.app", {}), platform::InstanceRole::Primary);
    // Filled in by the last step of `locate_page`. The steps below hold it by reference and read
    // it only when they run, so they must stay behind the search.
    platform::PhysicalPosition page{};
    pid_t second = -1;
    int second_status = -1;
    std::vector<AppHarness::Step> steps{h.page_loaded("/links.html")};
    for (auto& step : locate_page(h, "page", output_centre(), page))
        steps.push_back(std::move(step));
    // Steps run in order, and a step that answers false is tried again. The click aims at the
    // middle of the link: with the page's origin at (400, 200), the pointer goes to (700, 530).
    // The wait for the opener comes before the page is left, and the listener is in place before
    // the second launch, so neither event can be missed.
    for (auto& step : std::vector<AppHarness::Step>{
             // The first link spans the page's x 100..500 and y 300..360.
             h.call([&page] {
                 compositor().move_to(page.x + 300, page.y + 330);
                 compositor().button(evdev::kLeftButton, true);
                 compositor().button(evdev::kLeftButton, false);
             }),
             h.evaluate("clicks", "until(() => clicks.length === 1).then(() => clicks.slice())"),
             [&opener] { return !opener.opened().empty(); },
             h.execute("location.href = '/events.html'"),
             h.page_loaded("/events.html"),
             h.evaluate("listen", "listenAs('link', 'deep-link://new-url', {kind: 'Any'})"),
             h.call([&] {
                 // The child calls nothing but execl and _exit, which is allowed after a fork in a
                 // process with threads. The next step polls with WNOHANG because a blocking wait
                 // would hold up the loop the running shell works in.
                 second = ::fork();
                 if (second == 0) {
                     ::execl(ORVANE_E2E_SHELL, ORVANE_E2E_SHELL, "orvane:from/wayland",
                             static_cast<char*>(nullptr));
                     ::_exit(127);
                 }
             }),
             [&] { return ::waitpid(second, &second_status, WNOHANG) == second; },
             h.wait_for("link"),
             h.evaluate("notified",
                        "Notification.requestPermission().then((p) => { new Notification('From Wayland', "
                        "{body: 'posted'}); return p; })"),
             [&notifications] { return !notifications.received().empty(); },
         })
        steps.push_back(std::move(step));
    // The results below exist only once the run is over; a failed run stops the test here with the
    // harness's diagnostics.
    const int code = h.run(std::move(steps));
    ASSERT_EQ(code, 0) << h.diagnostics();
    // Exactly one click with its default action prevented: the page did not follow the link
    // itself.
    EXPECT_EQ(h.result("clicks"),
              (json{{"ok", {{{"link", "blank"}, {"prevented", true}, {"shift", false}}}}}));
    // The whole list is compared, so a link opened twice would fail too.
    EXPECT_EQ(opener.opened(), (std::vector<std::string>{"https://example.com/blank?x=1"}));
    // The second process must end by itself with status 0. If execl had failed, the raw status
    // printed would be 32512, which is exit code 127 times 256.
    EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0) << second_status;
    // The payload is an array of links, here the single argument of the second launch.
    EXPECT_EQ(h.result("link")["payload"], (json{"orvane:from/wayland"})) << h.result("link");
    EXPECT_EQ(h.result("notified"), (json{{"ok", "granted"}}));
    EXPECT_EQ(
        notifications.received(),
        (std::vector<json>{{{"appname", "e2e_wayland"}, {"summary", "From Wayland"}, {"body", "posted"}}}));
}

} // namespace
} // namespace orvane::e2e

/*
 * Sends desktop notifications as blocking D-Bus calls to the notification daemon. A post fetches
 * the session bus, asks whether the daemon reads body markup if that is not yet known, then turns
 * the notification, the identity and the markup answer into the arguments of Notify. The identity
 * and the markup answer are shared between threads under one mutex, which is never held during a
 * D-Bus call. Posts made before an identity is registered carry the program name.
 */
#include "platform/gtk/notification_bus.h"

#include "platform/gtk/session_bus.h"

#include <gio/gdesktopappinfo.h>

#include <cerrno>

namespace orvane::platform::gtk {

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// Each call may block its thread for 10 seconds; a first post makes two calls, so up to 20.
constexpr int kCallTimeoutMs = 10000;

// The process's own identity: its program name.
NotificationIdentity own_identity() {
    return {program_invocation_short_name, std::nullopt};
}

// A daemon that does not answer counts as one without markup.
bool reads_body_markup(GDBusConnection* bus) {
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, kName, kPath, kName, "GetCapabilities", nullptr,
                                                  G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                  kCallTimeoutMs, nullptr, &raw);
    GErrorPtr error(raw);
    if (!reply)
        return false;
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    bool markup = false;
    const gchar* each = nullptr;
    // Stops at the first match. "&s" borrows each name from the reply, so no name is freed and the
    // reply must outlive the loop.
    while (!markup && g_variant_iter_next(names, "&s", &each))
        markup = g_strcmp0(each, "body-markup") == 0;
    g_variant_iter_free(names);
    g_variant_unref(reply);
    return markup;
}

// The result is a floating reference that the D-Bus call takes over. g_variant_new ends both
// builders, and the hints builder takes each floating value, so nothing here is released by hand.
GVariant* to_variant(const NotifyCall& call) {
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    for (const auto& action : call.actions)
        g_variant_builder_add(&actions, "s", action.c_str());
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    for (const auto& hint : call.hints) {
        GVariant* value = std::holds_alternative<bool>(hint.value)
                              ? g_variant_new_boolean(std::get<bool>(hint.value))
                              : g_variant_new_string(std::get<std::string>(hint.value).c_str());
        g_variant_builder_add(&hints, "{sv}", hint.name.c_str(), value);
    }
    return g_variant_new("(susssasa{sv}i)", call.app_name.c_str(), call.replaces_id, call.app_icon.c_str(),
                         call.summary.c_str(), call.body.c_str(), &actions, &hints, call.expire_timeout);
}

} // namespace

void NotificationBus::register_identity(const std::string& app_id) {
    // Only the first call's app_id counts. For "a.b" the entry looked up is "a.b.desktop"; when
    // none is found, the program name stays the identity.
    std::call_once(m_registration, [&] {
        GDesktopAppInfo* entry = g_desktop_app_info_new((app_id + ".desktop").c_str());
        NotificationIdentity identity = own_identity();
        if (entry) {
            identity = {app_id, app_id};
            g_object_unref(entry);
        }
        std::lock_guard lock(m_mutex);
        m_identity = std::move(identity);
    });
}

NotificationIdentity NotificationBus::identity() {
    std::lock_guard lock(m_mutex);
    return m_identity.value_or(own_identity());
}

Result<void> NotificationBus::check_available() {
    auto bus = TRY(session_bus());
    if (!bus_name_reachable(bus.get(), kName))
        return make_error("no notification service on the desktop session: nothing owns " +
                          std::string(kName));
    return {};
}

Result<void> NotificationBus::post(const SystemNotification& notification) {
    auto bus = TRY(session_bus());
    std::optional<bool> known;
    {
        std::lock_guard lock(m_mutex);
        known = m_body_markup;
    }
    // Asked without the lock held; two first posts may both ask, harmlessly.
    const bool markup = known ? *known : reads_body_markup(bus.get());
    if (!known) {
        std::lock_guard lock(m_mutex);
        m_body_markup = markup;
    }
    GError* raw = nullptr;
    // The reply's one unsigned number is checked for type, then dropped unread.
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), kName, kPath, kName, "Notify", to_variant(notify_call(notification, identity(), markup)),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
    GErrorPtr error(raw);
    if (!reply)
        return make_error("the notification service refused the notification: " +
                          bus_error_text(error.get()));
    g_variant_unref(reply);
    return {};
}

} // namespace orvane::platform::gtk

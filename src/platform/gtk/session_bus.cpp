/*
 * Connects to the session bus and asks the bus daemon about names through blocking calls. A failed
 * query counts as a negative answer instead of an error, so callers of the name check cannot tell
 * an absent service from an unresponsive bus.
 */
#include "platform/gtk/session_bus.h"

namespace orvane::platform::gtk {

namespace {

constexpr int kCallTimeoutMs = 10000;

// Works for bus methods that take no arguments and reply with one array of strings.
bool names_contain(GDBusConnection* bus, const char* method, const char* name) {
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, nullptr,
        G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
    GErrorPtr error(raw);
    if (!reply)
        return false;
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    bool found = false;
    const gchar* each = nullptr;
    // "&s" borrows each string from the reply, so the reply is released only after the search
    // ends.
    while (!found && g_variant_iter_next(names, "&s", &each))
        found = g_strcmp0(each, name) == 0;
    g_variant_iter_free(names);
    g_variant_unref(reply);
    return found;
}

} // namespace

Result<GObjectPtr<GDBusConnection>> session_bus() {
    GError* raw = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    GErrorPtr error(raw);
    if (!bus)
        return make_error("cannot reach the desktop session bus: " +
                          std::string(error ? error->message : "no address"));
    return adopt_object(bus);
}

std::string bus_error_text(GError* error) {
    if (!error)
        return "unknown error";
    if (g_dbus_error_is_remote_error(error)) {
        // Stripping the prefix edits the message in place, so it is done on a copy and the
        // caller's error stays as it was.
        GError* copy = g_error_copy(error);
        g_dbus_error_strip_remote_error(copy);
        std::string text = copy->message;
        g_error_free(copy);
        return text;
    }
    return error->message;
}

bool bus_name_reachable(GDBusConnection* bus, const char* name) {
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
    GErrorPtr error(raw);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    // The second query runs when the name has no owner or the first query failed, so a call can
    // block for two timeouts, 20 seconds in all.
    return owned || names_contain(bus, "ListActivatableNames", name);
}

} // namespace orvane::platform::gtk

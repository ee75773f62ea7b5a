/*
 * Asks the desktop's file manager over D-Bus to show the given file URLs, blocking the calling
 * thread until a reply, a failure or the timeout.
 */
#include "platform/gtk/file_manager_bus.h"

#include "platform/gtk/session_bus.h"

namespace orvane::platform::gtk {

namespace {
// Serves as both the bus name and the interface name.
constexpr const char* kName = "org.freedesktop.FileManager1";
constexpr int kCallTimeoutMs = 10000;
} // namespace

Result<void> FileManagerBus::reveal(const std::vector<std::string>& file_urls) {
    auto bus = TRY(session_bus());
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    for (const auto& url : file_urls)
        g_variant_builder_add(&uris, "s", url.c_str());
    GError* raw = nullptr;
    // The call takes over the floating parameters, and g_variant_new consumes the builder, so
    // neither is freed here. The empty string is the startup id.
    GVariant* reply = g_dbus_connection_call_sync(bus.get(), kName, "/org/freedesktop/FileManager1", kName,
                                                  "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw);
    GErrorPtr error(raw);
    if (!reply)
        return make_error("no file manager showed the items (" + std::string(kName) +
                          "): " + bus_error_text(error.get()));
    // The reply carries nothing of use but is still owned here.
    g_variant_unref(reply);
    return {};
}

} // namespace orvane::platform::gtk

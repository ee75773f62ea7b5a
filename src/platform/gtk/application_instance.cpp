#include "platform/gtk/application_instance.h"

#include "platform/gtk/guard.h"

namespace orvane::platform::gtk {

InstanceRole ApplicationInstance::claim(const std::string& app_id, const std::vector<std::string>& urls) {
    const auto bus_ahead = std::move(m_bus_ahead);
    if (m_application || !g_application_id_is_valid(app_id.c_str())) {
        if (!urls.empty())
            m_deliver(urls);
        return InstanceRole::Primary;
    }
    m_application = adopt_object(g_application_new(app_id.c_str(), G_APPLICATION_HANDLES_OPEN));
    g_signal_connect(m_application.get(), "open", G_CALLBACK(&ApplicationInstance::on_open), this);
    g_signal_connect(m_application.get(), "activate", G_CALLBACK(&ApplicationInstance::on_activate), this);
    // Without a session bus GApplication registers as a lone primary.
    GError* raw = nullptr;
    if (!g_application_register(m_application.get(), nullptr, &raw)) {
        GErrorPtr error(raw);
        m_application.reset();
        if (!urls.empty())
            m_deliver(urls);
        return InstanceRole::Primary;
    }
    // Both roles open the same way: the primary emits "open" to itself, a remote
    // instance sends it to the primary. A remote one without URLs asks the primary to
    // come forward.
    const bool remote = g_application_get_is_remote(m_application.get());
    m_claiming = true;
    open(urls);
    m_claiming = false;
    if (!remote)
        return InstanceRole::Primary;
    if (urls.empty())
        g_application_activate(m_application.get());
    // The forwarded call expects no reply; it must have left before the process ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(m_application.get()))
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    m_application.reset();
    return InstanceRole::Secondary;
}

void ApplicationInstance::open(const std::vector<std::string>& urls) {
    if (urls.empty())
        return;
    std::vector<GFile*> files;
    for (const auto& url : urls)
        files.push_back(g_file_new_for_uri(url.c_str()));
    // The call does not take over the references, so each file is released afterwards.
    g_application_open(m_application.get(), files.data(), static_cast<gint>(files.size()), "");
    for (GFile* file : files)
        g_object_unref(file);
}

void ApplicationInstance::on_open(GApplication*, GFile** files, gint count, gchar*, gpointer self) {
    guard("GApplication open", [&] {
        std::vector<std::string> urls;
        for (gint i = 0; i < count; ++i) {
            GCharPtr uri(g_file_get_uri(files[i]));
            if (uri)
                urls.emplace_back(uri.get());
        }
        auto* instance = static_cast<ApplicationInstance*>(self);
        instance->m_deliver(std::move(urls));
        // A later launch with links brings the application forward too, once they are in.
        if (!instance->m_claiming && instance->m_activate)
            instance->m_activate();
    });
}

void ApplicationInstance::on_activate(GApplication*, gpointer self) {
    guard("GApplication activate", [&] {
        auto* instance = static_cast<ApplicationInstance*>(self);
        if (instance->m_activate)
            instance->m_activate();
    });
}

void ApplicationInstance::release() {
    if (!m_application)
        return;
    GDBusConnection* bus = g_application_get_dbus_connection(m_application.get());
    const gchar* id = g_application_get_application_id(m_application.get());
    // Only the primary owns the name. The call is synchronous, so it returns after the bus has
    // answered or after 5000 ms; a failure is ignored and teardown goes on.
    if (bus && id && !g_application_get_is_remote(m_application.get())) {
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
            g_variant_new("(s)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply)
            g_variant_unref(reply);
    }
    // Another holder of a reference could keep the application object alive past the reset, and
    // its handler would then call into a destroyed `this`.
    g_signal_handlers_disconnect_by_data(m_application.get(), this);
    m_application.reset();
}

} // namespace orvane::platform::gtk

#pragma once

// The session's one instance of the application, through GApplication: the first
// process owns the application id on the session bus; a later one forwards the URLs it
// was started with as a GApplication "open", or with none an "activate", and ends. Main
// thread only.

#include "platform/gtk/gobject_ptr.h"
#include "platform/single_instance.h"

#include <gio/gio.h>

#include <functional>

namespace orvane::platform::gtk {

class ApplicationInstance final : public SingleInstance {
  public:
    // `deliver` gets every batch of URLs this instance is asked to open, on the main
    // thread, possibly before the loop runs (the caller queues them for the loop);
    // `activate` is called when a later launch asked for the application, after the URLs
    // it handed over.
    ApplicationInstance(std::function<void(std::vector<std::string>)> deliver, std::function<void()> activate)
        : m_deliver(std::move(deliver)), m_activate(std::move(activate)) {}
    ~ApplicationInstance() override { release(); }

    // A session bus connection made ahead of the claim, which uses it (GIO shares one per
    // process only while someone holds it); let go once the claim is made.
    void connect_ahead(GObjectPtr<GDBusConnection> bus) { m_bus_ahead = std::move(bus); }

    InstanceRole claim(const std::string& app_id, const std::vector<std::string>& urls) override;
    // Gives the application id back to the bus and waits until the bus has it, so a
    // process started next (a relaunch) becomes the primary. Does nothing unclaimed.
    void release();

  private:
    static void on_open(GApplication* application, GFile** files, gint count, gchar* hint, gpointer self);
    static void on_activate(GApplication* application, gpointer self);
    void open(const std::vector<std::string>& urls);

    std::function<void(std::vector<std::string>)> m_deliver;
    std::function<void()> m_activate;
    bool m_claiming = false; // this process's own launch is opening its URLs
    GObjectPtr<GApplication> m_application;
    GObjectPtr<GDBusConnection> m_bus_ahead;
};

} // namespace orvane::platform::gtk

#pragma once

// The desktop session's D-Bus connection, for the services that talk to desktop daemons
// (notifications, the file manager). Thread-safe: GIO shares one connection per process
// and its synchronous calls may be made from any thread.

#include "platform/gtk/gobject_ptr.h"
#include "support/error.h"

#include <gio/gio.h>

#include <string>

namespace orvane::platform::gtk {

// The session bus, or "cannot reach the desktop session bus: <reason>".
Result<GObjectPtr<GDBusConnection>> session_bus();

// A D-Bus error's own message, without GDBus's "GDBus.Error:<name>: " prefix.
std::string bus_error_text(GError* error);

// Whether `name` has an owner on the bus now, or a service file that starts one.
bool bus_name_reachable(GDBusConnection* bus, const char* name);

} // namespace orvane::platform::gtk

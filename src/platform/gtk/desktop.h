#pragma once

// Displays, the pointer and the desktop theme as GDK and GTK report them. Main thread only.

#include "platform/platform.h"

#include <gtk/gtk.h>

#include <optional>
#include <vector>

namespace orvane::platform::gtk {

Display display_from_monitor(GdkMonitor* monitor);
std::vector<Display> list_displays();
// The monitor the desktop marks primary, else the first one.
std::optional<Display> primary_display();
PhysicalPosition cursor_position();

// Dark when GTK is asked for the dark variant or the theme's name says dark.
Theme theme_from_settings(GtkSettings* settings);

} // namespace orvane::platform::gtk

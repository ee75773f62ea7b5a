#pragma once

// What the window system behind GDK lets a client do. X11 lets a client place its
// windows on one global space, read where they are, move the pointer and ask the window
// manager to keep a window above others; Wayland lets it do none of these (the compositor
// places windows and tells a client nothing of where), so those requests become no-ops
// there and the answers say what the client can know.

#include <gdk/gdk.h>

namespace orvane::platform::gtk {

// Windows have global positions the client may read and set (X11).
bool places_windows(GdkDisplay* display);

// The default display's answer; false without one.
bool places_windows();

} // namespace orvane::platform::gtk

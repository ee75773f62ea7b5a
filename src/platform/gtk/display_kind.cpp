#include "platform/gtk/display_kind.h"

// Kept apart: the X11 header brings Xlib's macros (None, Status, Bool) along.
#include <gdk/gdkx.h>

namespace orvane::platform::gtk {

bool places_windows(GdkDisplay* display) {
    return display && GDK_IS_X11_DISPLAY(display);
}

bool places_windows() {
    return places_windows(gdk_display_get_default());
}

} // namespace orvane::platform::gtk

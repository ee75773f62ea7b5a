#pragma once

// The pointer over a toplevel: its shape, hiding, grabbing and moving it, letting it pass
// through the window, and resize drags. Main thread only.

#include "platform/platform.h"

#include <gtk/gtk.h>

namespace orvane::platform::gtk {

// The CSS cursor name GDK knows `icon` by.
const char* cursor_name(CursorIcon icon);

// Shows `icon`, or no cursor at all, over `widget`'s native window and the children that
// do not set their own. Needs a realized widget; the caller applies it again after
// realizing.
void show_cursor(GtkWidget* widget, CursorIcon icon, bool visible);

// Sends every pointer event to `window` until released. Fails when GDK cannot grab (the
// window is not on screen, or another client holds a grab).
Result<void> grab_pointer(GtkWidget* window);
void release_pointer(GtkWidget* window);

// Moves the pointer to `position` (logical pixels) from the top left corner of `content`.
void warp_pointer(GtkWidget* content, LogicalPosition position);

// An empty input shape: the desktop hands pointer events to whatever lies below.
void pass_pointer_through(GtkWidget* window, bool through);

// Starts moving `window`, or resizing it by the edge `direction` names, from the
// pointer's present place with the primary button. Nothing starts while that button is
// up: see pointer.cpp.
void begin_move_drag(GtkWidget* window);
void begin_resize_drag(GtkWidget* window, ResizeDirection direction);

} // namespace orvane::platform::gtk

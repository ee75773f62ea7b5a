/*
 * Carries out the shell's pointer requests through GDK and GTK, for one widget or toplevel at a
 * time. Nothing is remembered between calls: each looks up the native window, seat or pointer it
 * needs again, as these depend on the widget being realized and on the display. Where one is
 * missing, grab_pointer returns an error that says so, while setting the cursor, warping and
 * dragging quietly do nothing. Both kinds of drag start through pressed_pointer, which decides
 * whether there is still a press to drag with.
 */
#include "platform/gtk/pointer.h"

#include "platform/gtk/gobject_ptr.h"
#include "platform/whole_pixels.h"

#include <optional>

namespace orvane::platform::gtk {

namespace {

// Null when the display has no seat or the seat has no pointer. The device belongs to GDK, so
// callers do not release it.
GdkDevice* pointer_of(GtkWidget* widget) {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

// The switch has no default label, so a compiler can warn when a new direction is not mapped.
GdkWindowEdge edge_of(ResizeDirection direction) {
    switch (direction) {
    case ResizeDirection::East:
        return GDK_WINDOW_EDGE_EAST;
    case ResizeDirection::North:
        return GDK_WINDOW_EDGE_NORTH;
    case ResizeDirection::NorthEast:
        return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeDirection::NorthWest:
        return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeDirection::South:
        return GDK_WINDOW_EDGE_SOUTH;
    case ResizeDirection::SouthEast:
        return GDK_WINDOW_EDGE_SOUTH_EAST;
    case ResizeDirection::SouthWest:
        return GDK_WINDOW_EDGE_SOUTH_WEST;
    case ResizeDirection::West:
        return GDK_WINDOW_EDGE_WEST;
    }
    // Reached only by a value outside the enumerators; the bottom right corner stands in.
    return GDK_WINDOW_EDGE_SOUTH_EAST;
}

} // namespace

// The names are string literals, so the caller frees nothing. Some differ from the enumerator:
// Hand is "pointer" in CSS, and Arrow shares "default" with Default.
const char* cursor_name(CursorIcon icon) {
    switch (icon) {
    case CursorIcon::Default:
    case CursorIcon::Arrow:
        return "default";
    case CursorIcon::Crosshair:
        return "crosshair";
    case CursorIcon::Hand:
        return "pointer";
    case CursorIcon::Move:
        return "move";
    case CursorIcon::Text:
        return "text";
    case CursorIcon::Wait:
        return "wait";
    case CursorIcon::Help:
        return "help";
    case CursorIcon::Progress:
        return "progress";
    case CursorIcon::NotAllowed:
        return "not-allowed";
    case CursorIcon::ContextMenu:
        return "context-menu";
    case CursorIcon::Cell:
        return "cell";
    case CursorIcon::VerticalText:
        return "vertical-text";
    case CursorIcon::Alias:
        return "alias";
    case CursorIcon::Copy:
        return "copy";
    case CursorIcon::NoDrop:
        return "no-drop";
    case CursorIcon::Grab:
        return "grab";
    case CursorIcon::Grabbing:
        return "grabbing";
    case CursorIcon::AllScroll:
        return "all-scroll";
    case CursorIcon::ZoomIn:
        return "zoom-in";
    case CursorIcon::ZoomOut:
        return "zoom-out";
    case CursorIcon::EResize:
        return "e-resize";
    case CursorIcon::NResize:
        return "n-resize";
    case CursorIcon::NeResize:
        return "ne-resize";
    case CursorIcon::NwResize:
        return "nw-resize";
    case CursorIcon::SResize:
        return "s-resize";
    case CursorIcon::SeResize:
        return "se-resize";
    case CursorIcon::SwResize:
        return "sw-resize";
    case CursorIcon::WResize:
        return "w-resize";
    case CursorIcon::EwResize:
        return "ew-resize";
    case CursorIcon::NsResize:
        return "ns-resize";
    case CursorIcon::NeswResize:
        return "nesw-resize";
    case CursorIcon::NwseResize:
        return "nwse-resize";
    case CursorIcon::ColResize:
        return "col-resize";
    case CursorIcon::RowResize:
        return "row-resize";
    }
    return "default";
}

void show_cursor(GtkWidget* widget, CursorIcon icon, bool visible) {
    GdkWindow* native = gtk_widget_get_window(widget);
    // Before realizing there is no native window, and the icon is not kept for later.
    if (!native)
        return;
    GdkDisplay* display = gtk_widget_get_display(widget);
    // A cursor theme may lack a name; no cursor of our own then means the parent's.
    GObjectPtr<GdkCursor> cursor(visible ? gdk_cursor_new_from_name(display, cursor_name(icon))
                                         : gdk_cursor_new_for_display(display, GDK_BLANK_CURSOR));
    // GDK takes its own reference, so ours may end with this function. Hiding passes a blank
    // cursor and not null, since null would let the parent's cursor show.
    gdk_window_set_cursor(native, cursor.get());
}

Result<void> grab_pointer(GtkWidget* window) {
    GdkWindow* native = gtk_widget_get_window(window);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window));
    // A compositor may have no seat, or one without a pointer.
    if (!seat || !gdk_seat_get_pointer(seat))
        return make_error("failed to grab the cursor: there is no pointer");
    if (!native || !gtk_widget_get_mapped(window))
        return make_error("failed to grab the cursor: the window is not on screen");
    // Takes pointer, touch and tablet input but leaves the keyboard alone. TRUE lets events over
    // this application's own windows reach them as usual; events elsewhere are reported against
    // `native`. The null cursor leaves the shape as show_cursor set it.
    const GdkGrabStatus status = gdk_seat_grab(seat, native, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr,
                                               nullptr, nullptr, nullptr);
    if (status != GDK_GRAB_SUCCESS)
        return make_error("failed to grab the cursor");
    return {};
}

// The grab belongs to the seat, so `window` only serves to find the display.
void release_pointer(GtkWidget* window) {
    if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window)))
        gdk_seat_ungrab(seat);
}

// GDK warps in root coordinates, so the position is added to the toplevel's origin and the
// content's offset inside it. With the origin at (100, 50), the content 40 below the top and a
// position of (10, 20), the pointer goes to (110, 110).
void warp_pointer(GtkWidget* content, LogicalPosition position) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(content);
    GdkWindow* native = gtk_widget_get_window(toplevel);
    GdkDevice* pointer = pointer_of(content);
    if (!native || !pointer)
        return;
    int origin_x = 0;
    int origin_y = 0;
    gdk_window_get_origin(native, &origin_x, &origin_y);
    int offset_x = 0;
    int offset_y = 0;
    // The content's corner may lie below or beside other widgets, such as a menu bar, and this is
    // the distance they take.
    gtk_widget_translate_coordinates(content, toplevel, 0, 0, &offset_x, &offset_y);
    gdk_device_warp(pointer, gtk_widget_get_screen(content), origin_x + offset_x + whole_pixels(position.x),
                    origin_y + offset_y + whole_pixels(position.y));
}

void pass_pointer_through(GtkWidget* window, bool through) {
    // GTK keeps the shape across realizes and combines it with its own for client-side
    // decorations.
    if (!through) {
        // Null removes the shape, so the window takes input again; the empty region below is a
        // shape that takes input nowhere.
        gtk_widget_input_shape_combine_region(window, nullptr);
        return;
    }
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_input_shape_combine_region(window, nothing);
    // GTK keeps what it needs of the region, so our reference is dropped here.
    cairo_region_destroy(nothing);
}

namespace {

// The page asks on its own mouse press, which reaches us through the scheme handler after
// GTK has finished with the event, so there is no current event to take the button and
// time from: the pointer's present place and the primary button stand in. A quick click
// may be over before the request arrives; a drag begun then would hold the pointer with
// no button to end it, so a released button starts nothing.
std::optional<GdkPoint> pressed_pointer(GtkWidget* window) {
    GdkWindow* native = gtk_widget_get_window(window);
    GdkDevice* pointer = pointer_of(window);
    if (!native || !pointer)
        return std::nullopt;
    GdkModifierType buttons{};
    gdk_device_get_state(pointer, native, nullptr, &buttons);
    // Only the primary button counts, because the drags name that button to GTK: a press of the
    // secondary one alone starts nothing.
    if (!(buttons & GDK_BUTTON1_MASK))
        return std::nullopt;
    GdkPoint at{0, 0};
    // Root coordinates, as the begin-drag calls of GTK expect, not ones relative to `window`.
    gdk_device_get_position(pointer, nullptr, &at.x, &at.y);
    return at;
}

} // namespace

void begin_move_drag(GtkWidget* window) {
    if (auto at = pressed_pointer(window))
        gtk_window_begin_move_drag(GTK_WINDOW(window), GDK_BUTTON_PRIMARY, at->x, at->y, GDK_CURRENT_TIME);
}

// Takes the same path as begin_move_drag, with the edge as the one addition. The window manager
// runs the drag from here on, so the call returns before the resize is over.
void begin_resize_drag(GtkWidget* window, ResizeDirection direction) {
    if (auto at = pressed_pointer(window))
        gtk_window_begin_resize_drag(GTK_WINDOW(window), edge_of(direction), GDK_BUTTON_PRIMARY, at->x, at->y,
                                     GDK_CURRENT_TIME);
}

} // namespace orvane::platform::gtk

// What a GtkWindowImpl asks of the window manager beyond its geometry and state (stacking,
// taskbar, focus, workspaces, urgency, resize drags), and the pointer over it. The rest of
// the class is in gtk_window.cpp and gtk_window_look.cpp.

#include "platform/gtk/gtk_window.h"

#include "platform/gtk/display_kind.h"
#include "platform/gtk/pointer.h"

namespace orvane::platform::gtk {

void GtkWindowImpl::set_always_on_bottom(bool on_bottom) {
    if (m_window)
        gtk_window_set_keep_below(GTK_WINDOW(m_window), on_bottom);
}

void GtkWindowImpl::set_skip_taskbar(bool skip) {
    if (!m_window)
        return;
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(m_window), skip);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(m_window), skip);
}

void GtkWindowImpl::set_focusable(bool focusable) {
    if (!m_window)
        return;
    gtk_window_set_accept_focus(GTK_WINDOW(m_window), focusable);
    gtk_window_set_focus_on_map(GTK_WINDOW(m_window), focusable);
}

void GtkWindowImpl::set_visible_on_all_workspaces(bool visible) {
    if (!m_window)
        return;
    if (visible)
        gtk_window_stick(GTK_WINDOW(m_window));
    else
        gtk_window_unstick(GTK_WINDOW(m_window));
}

void GtkWindowImpl::set_urgent(bool urgent) {
    if (m_window)
        gtk_window_set_urgency_hint(GTK_WINDOW(m_window), urgent);
}

void GtkWindowImpl::start_resize_dragging(ResizeDirection direction) {
    if (m_window)
        begin_resize_drag(m_window, direction);
}

// On the web view's native window as well as the toplevel's: the page's own cursor
// replaces it there at the next change the page makes, as a page's CSS cursor should.
void GtkWindowImpl::apply_cursor() {
    if (m_window)
        show_cursor(m_window, m_cursor_icon, m_cursor_visible);
    if (!m_area)
        return;
    GList* views = gtk_container_get_children(GTK_CONTAINER(m_area));
    for (GList* item = views; item; item = item->next)
        show_cursor(GTK_WIDGET(item->data), m_cursor_icon, m_cursor_visible);
    g_list_free(views);
}

void GtkWindowImpl::set_cursor_icon(CursorIcon icon) {
    m_cursor_icon = icon;
    apply_cursor();
}

void GtkWindowImpl::set_cursor_visible(bool visible) {
    m_cursor_visible = visible;
    apply_cursor();
}

Result<void> GtkWindowImpl::set_cursor_grab(bool grab) {
    if (!m_window)
        return make_error("failed to grab the cursor: the window is destroyed");
    // Grabbed again even when held: the desktop drops a grab when the window leaves the
    // screen, without telling.
    if (grab)
        TRY_VOID(grab_pointer(m_window));
    else if (m_cursor_grabbed)
        release_pointer(m_window);
    m_cursor_grabbed = grab;
    return {};
}

// Wayland moves the pointer for no client.
void GtkWindowImpl::set_cursor_position(LogicalPosition position) {
    if (m_content && places_windows(gtk_widget_get_display(m_content)))
        warp_pointer(m_content, position);
}

void GtkWindowImpl::set_ignore_cursor_events(bool ignore) {
    if (m_window)
        pass_pointer_through(m_window, ignore);
}

} // namespace orvane::platform::gtk

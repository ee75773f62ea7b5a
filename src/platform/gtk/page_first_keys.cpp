#include "platform/gtk/page_first_keys.h"

#include <webkit2/webkit2.h>

namespace orvane::platform::gtk {

namespace {

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
    GtkWindow* window = GTK_WINDOW(widget);
    GtkWidget* focus = gtk_window_get_focus(window);
    if (!focus || !WEBKIT_IS_WEB_VIEW(focus))
        return FALSE; // GTK's own order: accelerators, then the focused widget
    // The web view claims every key on its first pass and hands back, through the window,
    // the ones its page did not handle; on that pass it lets them through.
    if (gtk_window_propagate_key_event(window, event))
        return TRUE;
    if (gtk_window_activate_key(window, event))
        return TRUE;
    // The window's own key bindings, as its default handler would run them. The default
    // handler itself must not run: it would give the key to the web view once more.
    gtk_bindings_activate_event(G_OBJECT(window), event);
    return TRUE;
}

} // namespace

void give_keys_to_the_page_first(GtkWindow* window) {
    g_signal_connect(window, "key-press-event", G_CALLBACK(&on_key_press), nullptr);
}

} // namespace orvane::platform::gtk

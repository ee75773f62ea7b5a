/*
 * Keeps a web view unmapped by marking it as a child not to be shown, and undoes that at the first
 * commit, load end or web process end. The marker stored on the view is the only state: holding
 * sets it and releasing clears it, so repeating either call changes nothing.
 */
#include "platform/gtk/first_commit_hold.h"

namespace orvane::platform::gtk {

namespace {

constexpr const char* kHoldKey = "orvane-first-commit-hold";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    // A load that fails before committing still finishes, which keeps the view from staying
    // hidden.
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED)
        release_first_commit_hold(view);
}

void on_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
    release_first_commit_hold(view);
}

} // namespace

void hold_until_first_commit(WebKitWebView* view) {
    if (g_object_get_data(G_OBJECT(view), kHoldKey))
        return;
    // One marker for both handlers: they are found and removed by it.
    g_object_set_data(G_OBJECT(view), kHoldKey, GINT_TO_POINTER(1));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), GINT_TO_POINTER(1));
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_ended), GINT_TO_POINTER(1));
    gtk_widget_set_child_visible(GTK_WIDGET(view), FALSE);
}

void release_first_commit_hold(WebKitWebView* view) {
    if (!g_object_get_data(G_OBJECT(view), kHoldKey))
        return;
    g_object_set_data(G_OBJECT(view), kHoldKey, nullptr);
    // A handler is matched by function and data together, so the data must equal what was passed
    // on connecting. This may run inside one of these handlers, which GLib allows.
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&on_load_changed),
                                         GINT_TO_POINTER(1));
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(&on_process_ended),
                                         GINT_TO_POINTER(1));
    gtk_widget_set_child_visible(GTK_WIDGET(view), TRUE);
}

} // namespace orvane::platform::gtk

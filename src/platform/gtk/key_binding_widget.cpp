/*
 * An emission hook on GTK's parent-set signal collects text views as they gain a web view parent,
 * until release_with removes it. Those still under the given view each get a destroy handler on
 * it, which holds only a weak reference. The handlers don't use the watch, so it may go before the
 * view does.
 */
#include "platform/gtk/key_binding_widget.h"

#include "platform/gtk/guard.h"

#include <utility>

namespace orvane::platform::gtk {

namespace {

void free_weak_ref(gpointer data, GClosure*) {
    auto* weak = static_cast<GWeakRef*>(data);
    g_weak_ref_clear(weak);
    delete weak;
}

void on_view_destroy(GtkWidget* view, gpointer data) {
    guard("key binding widget", [&] {
        // Null once the text view is finalized; otherwise a strong reference that keeps it alive
        // through the unparenting.
        auto* child = static_cast<GtkWidget*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
        if (!child)
            return;
        if (gtk_widget_get_parent(child) == view)
            gtk_widget_unparent(child);
        g_object_unref(child);
    });
}

} // namespace

KeyBindingWidgetWatch::KeyBindingWidgetWatch() : m_signal(g_signal_lookup("parent-set", GTK_TYPE_WIDGET)) {
    if (m_signal)
        m_hook =
            g_signal_add_emission_hook(m_signal, 0, &KeyBindingWidgetWatch::on_parent_set, this, nullptr);
}

KeyBindingWidgetWatch::~KeyBindingWidgetWatch() {
    stop();
}

void KeyBindingWidgetWatch::stop() {
    // Zeroing the id makes the destructor's call after release_with do nothing.
    if (m_hook)
        g_signal_remove_emission_hook(m_signal, std::exchange(m_hook, 0));
}

gboolean KeyBindingWidgetWatch::on_parent_set(GSignalInvocationHint*, guint, const GValue* values,
                                              gpointer self) {
    auto* child = GTK_WIDGET(g_value_get_object(&values[0]));
    // The signal's argument is the previous parent, so the new one is read from the widget; it is
    // null on unparenting, which notes nothing.
    if (GTK_IS_TEXT_VIEW(child) && WEBKIT_IS_WEB_VIEW(gtk_widget_get_parent(child)))
        static_cast<KeyBindingWidgetWatch*>(self)->m_noted.push_back(child);
    // FALSE would remove the hook after one emission.
    return TRUE;
}

void KeyBindingWidgetWatch::release_with(WebKitWebView* view) {
    stop();
    for (GtkWidget* child : std::exchange(m_noted, {})) {
        if (gtk_widget_get_parent(child) != GTK_WIDGET(view))
            continue;
        auto* weak = new GWeakRef;
        g_weak_ref_init(weak, child);
        g_signal_connect_data(view, "destroy", G_CALLBACK(on_view_destroy), weak, &free_weak_ref,
                              GConnectFlags(0));
    }
}

} // namespace orvane::platform::gtk

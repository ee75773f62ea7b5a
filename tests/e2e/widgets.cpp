/*
 * Searches GTK's live widgets and answers borrowed pointers: no reference is taken, so a result
 * lasts only while GTK keeps the widget.
 */
#include "widgets.h"

namespace orvane::e2e {

GtkWidget* find_widget(GtkWidget* widget, GType type) {
    // A subclass of `type` matches too; a null widget fails both checks and gives null.
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type))
        return widget;
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* c = children; c && !found; c = c->next)
        found = find_widget(GTK_WIDGET(c->data), type);
    g_list_free(children);
    return found;
}

GtkWidget* shell_child(GtkWidget* shell, guint index) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    GList* at = g_list_nth(children, index);
    GtkWidget* child = at ? GTK_WIDGET(at->data) : nullptr;
    g_list_free(children);
    return child;
}

GtkWidget* shown_popup_of(GtkWidget* window) {
    if (!window)
        return nullptr;
    // The list belongs to GTK.
    for (GList* m = gtk_menu_get_for_attach_widget(window); m; m = m->next) {
        // A menu stays attached while hidden, so being mapped is what tells the shown one.
        if (gtk_widget_get_mapped(GTK_WIDGET(m->data)))
            return GTK_WIDGET(m->data);
    }
    return nullptr;
}

} // namespace orvane::e2e

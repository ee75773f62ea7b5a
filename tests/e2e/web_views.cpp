/*
 * Finds the WebKit views in every GTK toplevel by walking each widget tree depth first and
 * appending matches to one vector. The returned pointers are borrowed and take no reference.
 */
#include "web_views.h"

namespace orvane::e2e {

namespace {

void find_web_views(GtkWidget* widget, std::vector<WebKitWebView*>& found) {
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        found.push_back(WEBKIT_WEB_VIEW(widget));
        // A web view is itself a container, so the walk stops before entering it.
        return;
    }
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child; child = child->next)
            find_web_views(GTK_WIDGET(child->data), found);
        // Frees only the list cells; the widgets stay with their container.
        g_list_free(children);
    }
}

} // namespace

std::vector<WebKitWebView*> all_web_views() {
    std::vector<WebKitWebView*> views;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* window = toplevels; window; window = window->next)
        find_web_views(GTK_WIDGET(window->data), views);
    g_list_free(toplevels);
    return views;
}

} // namespace orvane::e2e

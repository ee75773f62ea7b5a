/*
 * Lays out web views in a GtkFixed subclass with its own measuring and allocation. Each view
 * carries its WebViewPlacement as object data, so the placement follows it from area to area and
 * is freed with it. Every layout pass resolves the placements against the area's current size.
 * Callers change a placement through the returned reference and then ask for a relayout, since
 * nothing here watches for the change.
 */
#include "platform/gtk/webview_area.h"

#include "platform/whole_pixels.h"

#include <algorithm>
#include <cmath>

namespace orvane::platform::gtk {

namespace {

constexpr const char* kPlacementKey = "orvane-webview-placement";

// GObject treats a pointer to an instance as a pointer to its parent type, so the parent struct
// must stay the first member; the class struct below follows the same rule.
struct OrvaneWebViewArea {
    GtkFixed parent;
};
struct OrvaneWebViewAreaClass {
    GtkFixedClass parent_class;
};

// GtkFixed brings the child list; what is changed is how the children are measured and
// placed.
G_DEFINE_TYPE(OrvaneWebViewArea, orvane_webview_area, GTK_TYPE_FIXED)

GdkRectangle layout_in(GtkWidget* view, LogicalSize area) {
    const WebViewBounds bounds = webview_placement(view).in(area);
    const int x = whole_pixels(bounds.position.x);
    const int y = whole_pixels(bounds.position.y);
    // A GTK allocation cannot have a negative size, so it is clamped; x and y are not, and a view
    // may start outside the area.
    return {x, y, std::max(0, whole_pixels(bounds.size.width)),
            std::max(0, whole_pixels(bounds.size.height))};
}

void measure_nothing(GtkWidget*, int* minimum, int* natural) {
    *minimum = 0;
    *natural = 0;
}

void allocate(GtkWidget* widget, GtkAllocation* allocation) {
    // GtkFixed's own handler is not called, so the area's allocation has to be recorded here.
    gtk_widget_set_allocation(widget, allocation);
    const LogicalSize area{static_cast<double>(allocation->width), static_cast<double>(allocation->height)};
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* it = children; it; it = it->next) {
        GtkWidget* child = GTK_WIDGET(it->data);
        // The key is tested here because webview_placement would give a child without a placement
        // one that fills the area.
        if (!gtk_widget_get_visible(child) || !g_object_get_data(G_OBJECT(child), kPlacementKey))
            continue;
        // GTK wants every child measured before it is placed.
        GtkRequisition minimum{};
        gtk_widget_get_preferred_size(child, &minimum, nullptr);
        GdkRectangle place = layout_in(child, area);
        // The area has no GdkWindow of its own, so children are placed in the coordinates of the
        // window around it: in an area at (0, 46), a view placed at (10, 20) goes to (10, 66).
        place.x += allocation->x;
        place.y += allocation->y;
        gtk_widget_size_allocate(child, &place);
    }
    g_list_free(children);
}

void orvane_webview_area_class_init(OrvaneWebViewAreaClass* klass) {
    GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
    widget->get_preferred_width = measure_nothing;
    widget->get_preferred_height = measure_nothing;
    widget->size_allocate = allocate;
}

void orvane_webview_area_init(OrvaneWebViewArea*) {}

void set_placement(GtkWidget* view, const WebViewPlacement& placement) {
    // Setting the key again deletes the earlier copy, and references to it from webview_placement
    // dangle.
    g_object_set_data_full(
        G_OBJECT(view), kPlacementKey, new WebViewPlacement(placement),
        +[](gpointer data) { delete static_cast<WebViewPlacement*>(data); });
}

} // namespace

GtkWidget* webview_area_new() {
    return GTK_WIDGET(g_object_new(orvane_webview_area_get_type(), nullptr));
}

void webview_area_add(GtkWidget* area, GtkWidget* view, const WebViewPlacement& placement) {
    set_placement(view, placement);
    // The zeros are GtkFixed's own child position, which allocate ignores.
    gtk_fixed_put(GTK_FIXED(area), view, 0, 0);
}

void webview_area_move(GtkWidget* view, GtkWidget* area) {
    GtkWidget* from = gtk_widget_get_parent(view);
    if (from == area)
        return;
    // The old container may hold the last reference; without this one, removal could destroy the
    // view before it is put into the new area.
    g_object_ref(view);
    if (from)
        gtk_container_remove(GTK_CONTAINER(from), view);
    gtk_fixed_put(GTK_FIXED(area), view, 0, 0);
    g_object_unref(view);
}

WebViewPlacement& webview_placement(GtkWidget* view) {
    auto* placement = static_cast<WebViewPlacement*>(g_object_get_data(G_OBJECT(view), kPlacementKey));
    if (!placement) {
        // Only reachable for a widget never added to an area: it fills what it is in.
        set_placement(view, WebViewPlacement(std::nullopt, true, {}));
        placement = static_cast<WebViewPlacement*>(g_object_get_data(G_OBJECT(view), kPlacementKey));
    }
    return *placement;
}

void webview_area_relayout(GtkWidget* view) {
    if (GtkWidget* area = gtk_widget_get_parent(view))
        gtk_widget_queue_resize(area);
}

LogicalSize webview_area_size(GtkWidget* area) {
    if (gtk_widget_get_mapped(area))
        return {static_cast<double>(gtk_widget_get_allocated_width(area)),
                static_cast<double>(gtk_widget_get_allocated_height(area))};
    // Before the window is shown GTK answers with the size it will ask for; in GTK 3.24
    // that is the content size, without a client-side title bar or shadows.
    GtkWidget* toplevel = gtk_widget_get_toplevel(area);
    if (!GTK_IS_WINDOW(toplevel))
        return {};
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(toplevel), &width, &height);
    return {static_cast<double>(width), static_cast<double>(height)};
}

GdkRectangle webview_layout(GtkWidget* view) {
    GtkWidget* area = gtk_widget_get_parent(view);
    return layout_in(view, area ? webview_area_size(area) : LogicalSize{});
}

} // namespace orvane::platform::gtk

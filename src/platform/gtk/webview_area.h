#pragma once

// The container that holds a window's web views. Each web view sits where its placement
// says, against the container's own size, so the first web view can fill the window
// while others are placed anywhere inside it. The container asks for no size of its
// own: web views never hold a window larger than the user makes it. Main thread only.

#include "platform/webview_placement.h"

#include <gtk/gtk.h>

namespace orvane::platform::gtk {

GtkWidget* webview_area_new();

// Puts `view`, which is in no container, into `area` at `placement`.
void webview_area_add(GtkWidget* area, GtkWidget* view, const WebViewPlacement& placement);
// Moves `view` from the area it is in into `area`, keeping its placement.
void webview_area_move(GtkWidget* view, GtkWidget* area);

// The placement of `view`, which must have been added to an area; lives as long as the
// widget. After a change, `webview_area_relayout` puts the view in its new place.
WebViewPlacement& webview_placement(GtkWidget* view);
void webview_area_relayout(GtkWidget* view);

// The size web views are placed against: the area's laid-out size, or, before its
// window is shown, the content size the window will get.
LogicalSize webview_area_size(GtkWidget* area);
// Where `view` is laid out in its area now, in whole logical pixels.
GdkRectangle webview_layout(GtkWidget* view);

} // namespace orvane::platform::gtk

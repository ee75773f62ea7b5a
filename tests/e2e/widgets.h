#pragma once

// Finding the shell's GTK widgets from a test. Main thread only.

#include <gtk/gtk.h>

namespace orvane::e2e {

// The first widget of `type` in `widget`'s tree, depth first; null when there is none.
GtkWidget* find_widget(GtkWidget* widget, GType type);

// The `index`th child of a container (a menu shell's items), else null.
GtkWidget* shell_child(GtkWidget* shell, guint index);

// The popup menu attached to `window` that is shown, else null (also for a null window).
GtkWidget* shown_popup_of(GtkWidget* window);

} // namespace orvane::e2e

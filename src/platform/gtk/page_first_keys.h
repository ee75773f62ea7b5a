#pragma once

// A web page sees a key before the window's menu accelerators do, as a page does in the
// macOS web view: an editor that binds Ctrl+Z, Ctrl+H or Ctrl+W for itself keeps them
// when it calls preventDefault, and a key the page leaves alone still reaches the menu.
// WebKit answers keys asynchronously and sends each one the page did not handle through
// the window again; only that second pass activates an accelerator. Main thread only.

#include <gtk/gtk.h>

namespace orvane::platform::gtk {

void give_keys_to_the_page_first(GtkWindow* window);

} // namespace orvane::platform::gtk

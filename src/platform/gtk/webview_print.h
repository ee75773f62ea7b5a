#pragma once

// The desktop's print dialog for a page. Main thread only.

#include <webkit2/webkit2.h>

namespace orvane::platform::gtk {

// Shows the print dialog for `view`'s page next to its window and returns at once; when
// the user confirms, the page is printed with what they chose, and cancelling prints
// nothing. The dialog is not modal: the loop, and with it the shell's posted work and
// every page, goes on while it is open.
void open_print_dialog(WebKitWebView* view);

} // namespace orvane::platform::gtk

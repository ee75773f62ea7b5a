#pragma once

// Hiding and showing the application as a whole. This desktop has no Dock to bring a
// hidden application back from, so hiding minimizes the windows on screen (they stay in
// the taskbar) and showing restores exactly those. A later launch of the program brings
// the application forward: what hiding took away comes back and the main window gets the
// focus. Main thread only.

#include "app/app_handle.h"

namespace orvane {

// Minimizes every window that is on screen and not minimized, and remembers them.
void hide_application(const AppHandle& app);
// Restores the windows `hide_application` minimized (those still open).
void show_application(const AppHandle& app);
// `show_application`, then the main window (else the first visible one) comes to the
// front with the focus.
void bring_application_forward(const AppHandle& app);

} // namespace orvane

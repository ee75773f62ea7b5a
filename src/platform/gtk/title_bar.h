#pragma once

// What stands in for a title-bar style on GTK, which has none of its own. Main thread
// only.
//
// - visible: the window manager's title bar; with a hidden title, a GtkHeaderBar with an
//   empty title takes its place (the taskbar still shows the title);
// - transparent: a GtkHeaderBar with a transparent background above the content, so the
//   window's background colour shows through it;
// - overlay: no title bar at all; a transparent GtkHeaderBar floats over the top of the
//   content (the page is drawn under it), and dragging it moves the window.

#include "platform/platform.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace orvane::platform::gtk {

// What a window's title bar and style sheet are built from; the window keeps it and
// rebuilds them when one of these changes.
struct WindowLook {
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    bool hidden_title = false;
    bool decorations = true;
    bool minimizable = true;
    bool maximizable = true;
    bool closable = true;
    bool transparent = false;
    bool shadow = true;
    std::optional<Rgba> background_color;
};

WindowLook look_of(const WindowAttributes& attributes);

// The window's style sheet: its background colour, whether GTK draws its shadow, and what
// makes a header bar transparent.
std::string window_css(const WindowLook& look);

// The widgets built for a style. They belong to the window they were built into.
struct TitleBar {
    GtkWidget* header_bar = nullptr; // null with the window manager's title bar, or none
    GtkWidget* drag_area = nullptr;  // overlay style: where a press moves the window
    bool client_decorated = false;   // GTK draws the title bar (a header bar or none)
    bool header_is_titlebar = false; // the header bar sits above the content
};

// Builds the stand-in for `look.title_bar_style` into `window`, whose content is the
// GtkOverlay `content`; the header bar is styled by `css` as the window is, and shows
// `title` unless the title is hidden. Nothing is built for an undecorated window.
TitleBar build_title_bar(GtkWidget* window, GtkWidget* content, GtkCssProvider* css, const WindowLook& look,
                         const std::string& title);

// Takes out what `build_title_bar` built and gives the title bar back to the window
// manager. GTK switches a window between its own and the window manager's title bar only
// while the window is not realized: the caller unrealizes it first.
void remove_title_bar(GtkWidget* window, const TitleBar& built);

// Shows the buttons `look` allows on a header bar.
void set_title_bar_buttons(GtkWidget* header_bar, const WindowLook& look);

} // namespace orvane::platform::gtk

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

#include <string>

namespace orvane::platform::gtk {

// The window's style sheet: its background colour, and what makes a header bar
// transparent.
std::string window_css(const WindowAttributes& attributes);

// The widgets built for a style. They belong to the window they were built into.
struct TitleBar {
    GtkWidget* header_bar = nullptr; // null with the window manager's title bar, or none
    GtkWidget* drag_area = nullptr;  // overlay style: where a press moves the window
    bool client_decorated = false;   // GTK draws the title bar (a header bar or none)
    bool header_is_titlebar = false; // the header bar sits above the content
};

// Builds the stand-in for `attributes.title_bar_style` into `window`, whose content is the
// GtkOverlay `content`; the header bar is styled by `css` as the window is, and shows
// `title` unless the title is hidden. Nothing is built for an undecorated window.
TitleBar build_title_bar(GtkWidget* window, GtkWidget* content, GtkCssProvider* css,
                         const WindowAttributes& attributes, const std::string& title);

} // namespace orvane::platform::gtk

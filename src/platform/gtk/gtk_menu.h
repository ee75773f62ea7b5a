#pragma once

// A window's menus on GTK: a GtkMenuBar packed above the window's content, whose
// accelerators live in a GtkAccelGroup of the window, and popup menus placed at a point
// of the content or at the pointer. Main thread only.

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <vector>

namespace orvane::platform::gtk {

class WindowMenus {
  public:
    // `box` is the vertical box holding the window's content; the bar goes on top of it.
    WindowMenus(GtkWindow* window, GtkBox* box, GtkWidget* content);
    ~WindowMenus();

    WindowMenus(const WindowMenus&) = delete;
    WindowMenus& operator=(const WindowMenus&) = delete;

    void set_menu_bar(std::optional<std::vector<MenuEntry>> submenus, MenuActivated on_activate);
    void popup(std::vector<MenuEntry> entries, std::optional<LogicalPosition> position,
               MenuActivated on_activate);
    void close();
    // The menu bar's height in logical pixels (what it asks for before it is drawn), 0
    // without one.
    int bar_height() const;
    // The window is going: forget its widgets without touching them.
    void detach();

  private:
    void remove_bar();
    void remove_popup();

    GtkWindow* m_window;
    GtkBox* m_box;
    GtkWidget* m_content;
    GtkWidget* m_bar = nullptr;
    GObjectPtr<GtkAccelGroup> m_accels;
    GtkWidget* m_popup = nullptr;
};

} // namespace orvane::platform::gtk

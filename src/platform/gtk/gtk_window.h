#pragma once

// A GtkWindow behind the platform `Window` interface. Main thread only.
//
// gtk_window.cpp builds the window and keeps its geometry, state and events;
// gtk_window_look.cpp its title bar, style sheet, theme and icon; gtk_window_hints.cpp what
// it asks of the window manager and the pointer.
//
// The window holds a GtkOverlay as its content: the web view area (webview_area.h) is the
// overlay's main child, and with the overlay title-bar style a transparent GtkHeaderBar
// floats over it.

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_menu.h"
#include "platform/gtk/title_bar.h"
#include "platform/platform.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

namespace orvane::platform::gtk {

class GtkWindowImpl final : public Window {
  public:
    static Result<std::unique_ptr<GtkWindowImpl>> create(uint64_t id, const WindowAttributes& attributes,
                                                         WindowHandlers handlers);
    ~GtkWindowImpl() override;

    GtkWindowImpl(const GtkWindowImpl&) = delete;
    GtkWindowImpl& operator=(const GtkWindowImpl&) = delete;

    uint64_t id() const override { return m_id; }
    std::string title() const override { return m_title; }
    void set_title(const std::string& title) override;
    double scale_factor() const override;
    PhysicalPosition inner_position() const override;
    PhysicalPosition outer_position() const override;
    PhysicalSize inner_size() const override;
    PhysicalSize outer_size() const override;
    void set_inner_size(LogicalSize size) override;
    void set_outer_position(LogicalPosition position) override;
    void set_min_inner_size(std::optional<LogicalSize> size) override;
    void set_max_inner_size(std::optional<LogicalSize> size) override;
    void set_size_constraints(const SizeConstraints& constraints) override;
    bool is_visible() const override;
    void set_visible(bool visible) override;
    void reveal(bool focused) override;
    bool is_focused() const override;
    void focus() override;
    bool is_maximized() const override;
    void set_maximized(bool maximized) override;
    bool is_minimized() const override;
    void set_minimized(bool minimized) override;
    bool is_fullscreen() const override;
    void set_fullscreen(bool fullscreen) override;
    bool is_resizable() const override;
    void set_resizable(bool resizable) override;
    bool is_decorated() const override;
    void set_decorations(bool decorations) override;
    bool is_maximizable() const override { return m_look.maximizable; }
    void set_maximizable(bool maximizable) override;
    bool is_minimizable() const override { return m_look.minimizable; }
    void set_minimizable(bool minimizable) override;
    bool is_closable() const override { return m_look.closable; }
    void set_closable(bool closable) override;
    bool is_always_on_top() const override;
    void set_always_on_top(bool on_top) override;
    void set_always_on_bottom(bool on_bottom) override;
    void set_skip_taskbar(bool skip) override;
    void set_focusable(bool focusable) override;
    void set_visible_on_all_workspaces(bool visible) override;
    // GTK draws no shadow under the window manager's frames, so it holds for title bars
    // GTK draws only.
    void set_shadow(bool shadow) override;
    // X11 has no way to keep a window out of screen captures: kept, nothing more.
    void set_content_protected(bool protect) override { m_content_protected = protect; }
    void set_title_bar_style(TitleBarStyle style) override;
    void set_theme(std::optional<Theme> theme) override;
    void set_background_color(std::optional<Rgba> colour) override;
    Result<void> set_icon(const RgbaImage& icon) override;
    void set_urgent(bool urgent) override;
    bool is_enabled() const override;
    void set_enabled(bool enabled) override;
    void start_dragging() override;
    void start_resize_dragging(ResizeDirection direction) override;
    void set_cursor_icon(CursorIcon icon) override;
    void set_cursor_visible(bool visible) override;
    Result<void> set_cursor_grab(bool grab) override;
    void set_cursor_position(LogicalPosition position) override;
    void set_ignore_cursor_events(bool ignore) override;
    std::optional<Theme> theme() const override;
    std::optional<Display> current_display() const override;
    void request_close() override;
    void destroy() override;
    void set_menu_bar(std::optional<std::vector<MenuEntry>> submenus, MenuActivated on_activate) override;
    void popup_menu(std::vector<MenuEntry> entries, std::optional<LogicalPosition> position,
                    MenuActivated on_activate) override {
        m_menus->popup(std::move(entries), position, std::move(on_activate));
    }
    void close_menus() override { m_menus->close(); }
    void show_about_panel(const AboutPanel& about) override;

    // Backend only. The toplevel, or null once it is destroyed.
    GtkWidget* native() const { return m_window; }
    // The container of the window's web views, or null once the window is destroyed.
    GtkWidget* webview_area() const { return m_area; }

  private:
    GtkWindowImpl(uint64_t id, WindowHandlers handlers);
    void build(const WindowAttributes& attributes);
    void install_title_bar();
    void apply_style();
    void apply_size_constraints();
    // What the toplevel's allocation holds around the content (client-side decoration
    // borders, the menu bar); GTK applies size hints to the whole allocation.
    std::pair<int, int> around_content() const;
    GdkRectangle seen_frame() const;
    void apply_window_functions();
    void apply_cursor();
    void emit(const WindowEvent& event);
    PhysicalSize current_inner_size() const;
    void disconnect_all();

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static void on_content_allocate(GtkWidget*, GdkRectangle*, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static void on_scale_factor(GObject*, GParamSpec*, gpointer self);
    static void on_theme_setting(GObject*, GParamSpec*, gpointer self);
    static void on_realize(GtkWidget*, gpointer self);
    static gboolean on_header_press(GtkWidget*, GdkEventButton*, gpointer self);

    const uint64_t m_id;
    WindowHandlers m_handlers;
    GtkWidget* m_window = nullptr;     // owned by GTK's toplevel list; null once destroyed
    GtkWidget* m_box = nullptr;        // vertical box, child of m_window: menu bar, then content
    GtkWidget* m_content = nullptr;    // GtkOverlay, in m_box
    GtkWidget* m_header_bar = nullptr; // with the transparent and overlay styles, or a hidden title
    GtkWidget* m_drag_area = nullptr;  // the overlay style's event box holding the header bar
    GtkWidget* m_area = nullptr;       // the web views' container, main child of m_content
    bool m_client_decorated = false;   // GTK draws the title bar (a header bar or none)
    bool m_header_is_titlebar = false; // the header bar sits above the content
    GObjectPtr<GtkCssProvider> m_css;
    GtkSettings* m_settings = nullptr;
    std::unique_ptr<WindowMenus> m_menus;
    GtkWidget* m_about_panel = nullptr; // destroyed with the window
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    std::string m_title;
    WindowLook m_look;
    std::optional<LogicalSize> m_inner_size_request;
    SizeConstraints m_constraints;
    std::pair<int, int> m_hinted_around{0, 0};
    bool m_resizable = true;
    bool m_always_on_top = false;
    bool m_content_protected = false;
    CursorIcon m_cursor_icon = CursorIcon::Default;
    bool m_cursor_visible = true;
    bool m_cursor_grabbed = false;
    std::optional<Theme> m_theme;
    Theme m_last_theme = Theme::Light;
    GdkWindowState m_state = GdkWindowState(0);
    // Minimized at our request and not brought back since (focus means it was).
    bool m_asked_minimized = false;
    std::optional<PhysicalSize> m_last_size;
    std::optional<PhysicalPosition> m_last_position;
    int m_last_scale = 1;
};

} // namespace orvane::platform::gtk

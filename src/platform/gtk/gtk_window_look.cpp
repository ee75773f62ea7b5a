// How a GtkWindowImpl looks: its title bar and buttons, style sheet, theme and icon. The
// rest of the class is in gtk_window.cpp and gtk_window_hints.cpp.

#include "platform/gtk/gtk_window.h"

#include "platform/gtk/conversions.h"
#include "platform/gtk/desktop.h"

#include <algorithm>

namespace orvane::platform::gtk {

void GtkWindowImpl::install_title_bar() {
    const TitleBar title_bar = build_title_bar(m_window, m_content, m_css.get(), m_look, m_title);
    m_header_bar = title_bar.header_bar;
    m_drag_area = title_bar.drag_area;
    m_client_decorated = title_bar.client_decorated;
    m_header_is_titlebar = title_bar.header_is_titlebar;
    if (m_drag_area)
        g_signal_connect(m_drag_area, "button-press-event", G_CALLBACK(&GtkWindowImpl::on_header_press),
                         this);
}

void GtkWindowImpl::apply_style() {
    const std::string css = window_css(m_look);
    gtk_css_provider_load_from_data(m_css.get(), css.c_str(), -1, nullptr);
}

void GtkWindowImpl::set_maximizable(bool maximizable) {
    m_look.maximizable = maximizable;
    if (m_header_bar)
        set_title_bar_buttons(m_header_bar, m_look);
    apply_window_functions();
}

void GtkWindowImpl::set_minimizable(bool minimizable) {
    m_look.minimizable = minimizable;
    if (m_header_bar)
        set_title_bar_buttons(m_header_bar, m_look);
    apply_window_functions();
}

void GtkWindowImpl::set_closable(bool closable) {
    m_look.closable = closable;
    if (m_header_bar)
        set_title_bar_buttons(m_header_bar, m_look);
    if (m_window)
        gtk_window_set_deletable(GTK_WINDOW(m_window), closable);
    apply_window_functions();
}

void GtkWindowImpl::set_shadow(bool shadow) {
    m_look.shadow = shadow;
    apply_style();
}

void GtkWindowImpl::set_background_color(std::optional<Rgba> colour) {
    m_look.background_color = colour;
    apply_style();
}

// GTK switches between its own title bar and the window manager's only on a window that
// is not realized, so a realized window is taken down and put back where it was, at the
// size it had.
void GtkWindowImpl::set_title_bar_style(TitleBarStyle style) {
    m_look.title_bar_style = style;
    if (!m_window || !m_content)
        return;
    GtkWindow* window = GTK_WINDOW(m_window);
    const bool was_realized = gtk_widget_get_realized(m_window);
    const bool was_mapped = gtk_widget_get_mapped(m_window);
    int x = 0;
    int y = 0;
    gtk_window_get_position(window, &x, &y);
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    const bool was_maximized = is_maximized();
    const bool was_fullscreen = is_fullscreen();
    if (was_realized) {
        gtk_widget_unrealize(m_window);
        m_cursor_grabbed = false; // the grab went with the native window
    }

    if (m_drag_area)
        g_signal_handlers_disconnect_by_data(m_drag_area, this);
    remove_title_bar(m_window, TitleBar{m_header_bar, m_drag_area, m_client_decorated, m_header_is_titlebar});
    install_title_bar();
    apply_style();

    if (was_realized) {
        gtk_window_resize(window, std::max(1, width), std::max(1, height));
        if (was_maximized)
            gtk_window_maximize(window);
        if (was_fullscreen)
            gtk_window_fullscreen(window);
        if (was_mapped)
            gtk_widget_map(m_window);
        // A window realized anew is placed anew; a move asked for before that is lost.
        gtk_window_move(window, x, y);
    }
}

// GTK 3 has no per-window appearance: the dark variant is chosen for the whole process,
// so the other windows that follow the system follow this one too.
void GtkWindowImpl::set_theme(std::optional<Theme> theme) {
    m_theme = theme;
    if (m_settings) {
        if (theme)
            g_object_set(m_settings, "gtk-application-prefer-dark-theme", *theme == Theme::Dark, nullptr);
        else
            gtk_settings_reset_property(m_settings, "gtk-application-prefer-dark-theme");
    }
    const Theme now = this->theme().value_or(Theme::Light);
    if (now != m_last_theme) {
        m_last_theme = now;
        emit(window_event::ThemeChanged{now});
    }
}

Result<void> GtkWindowImpl::set_icon(const RgbaImage& icon) {
    if (!icon.complete())
        return make_error("the icon's RGBA data does not fill its width and height");
    auto pixbuf = to_pixbuf(icon);
    if (!pixbuf)
        return make_error("the icon is too large");
    if (m_window)
        gtk_window_set_icon(GTK_WINDOW(m_window), pixbuf.get());
    return {};
}

} // namespace orvane::platform::gtk

#include "platform/gtk/title_bar.h"

#include "platform/gtk/conversions.h"

namespace orvane::platform::gtk {

namespace {

constexpr const char* kTransparentTitleBarClass = "orvane-transparent-title-bar";

// The window buttons a header bar shows, in GTK's decoration-layout form.
std::string decoration_layout(bool minimizable, bool maximizable, bool closable) {
    std::string buttons;
    auto add = [&](const char* name) {
        if (!buttons.empty())
            buttons += ',';
        buttons += name;
    };
    if (minimizable)
        add("minimize");
    if (maximizable)
        add("maximize");
    if (closable)
        add("close");
    return "menu:" + buttons;
}

} // namespace

WindowLook look_of(const WindowAttributes& attributes) {
    return WindowLook{
        .title_bar_style = attributes.title_bar_style,
        .hidden_title = attributes.hidden_title,
        .decorations = attributes.decorations,
        .minimizable = attributes.minimizable,
        .maximizable = attributes.maximizable,
        .closable = attributes.closable,
        .transparent = attributes.transparent,
        .shadow = attributes.shadow,
        .background_color = attributes.background_color,
    };
}

std::string window_css(const WindowLook& look) {
    std::string background;
    if (look.transparent)
        background = "transparent";
    else if (look.background_color)
        background = css_colour(*look.background_color);
    std::string css;
    if (!background.empty())
        css += "window { background-color: " + background + "; }\n";
    // Only a title bar GTK draws has a shadow GTK can take away; the window manager
    // draws its own frames' shadows.
    if (!look.shadow)
        css += "decoration { box-shadow: none; }\n";
    if (look.title_bar_style == TitleBarStyle::Transparent) {
        // Behind a client-side title bar GTK paints the window's decoration node, not its
        // background: give it the window's colour so the transparent bar shows that.
        css += "decoration { background-color: " + (background.empty() ? "@theme_bg_color" : background) +
               "; }\n";
    }
    css += std::string("headerbar.") + kTransparentTitleBarClass +
           " { background: transparent; background-image: none; box-shadow: none; border-color: transparent; "
           "}\n";
    return css;
}

void set_title_bar_buttons(GtkWidget* header_bar, const WindowLook& look) {
    gtk_header_bar_set_decoration_layout(
        GTK_HEADER_BAR(header_bar),
        decoration_layout(look.minimizable, look.maximizable, look.closable).c_str());
}

TitleBar build_title_bar(GtkWidget* window, GtkWidget* content, GtkCssProvider* css, const WindowLook& look,
                         const std::string& title) {
    TitleBar built;
    if (!look.decorations)
        return built;
    const bool header_needed = look.title_bar_style != TitleBarStyle::Visible || look.hidden_title;
    if (!header_needed)
        return built;

    built.header_bar = gtk_header_bar_new();
    GtkHeaderBar* header = GTK_HEADER_BAR(built.header_bar);
    gtk_header_bar_set_show_close_button(header, TRUE);
    set_title_bar_buttons(built.header_bar, look);
    if (look.hidden_title) {
        // An empty custom title keeps the header bar's height without any text.
        gtk_header_bar_set_custom_title(header, gtk_label_new(nullptr));
    } else {
        gtk_header_bar_set_title(header, title.c_str());
    }
    gtk_style_context_add_provider(gtk_widget_get_style_context(built.header_bar), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (look.title_bar_style != TitleBarStyle::Visible)
        gtk_style_context_add_class(gtk_widget_get_style_context(built.header_bar),
                                    kTransparentTitleBarClass);
    gtk_widget_show_all(built.header_bar);

    if (look.title_bar_style == TitleBarStyle::Overlay) {
        // A titlebar widget that is never shown leaves a client-side decorated window
        // without a title bar; the header bar then lives in the content overlay.
        gtk_window_set_titlebar(GTK_WINDOW(window), gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
        built.client_decorated = true;
        GtkWidget* events = gtk_event_box_new();
        gtk_event_box_set_visible_window(GTK_EVENT_BOX(events), FALSE);
        gtk_container_add(GTK_CONTAINER(events), built.header_bar);
        gtk_widget_set_valign(events, GTK_ALIGN_START);
        gtk_widget_set_hexpand(events, TRUE);
        gtk_overlay_add_overlay(GTK_OVERLAY(content), events);
        gtk_widget_show(events);
        built.drag_area = events;
    } else {
        gtk_window_set_titlebar(GTK_WINDOW(window), built.header_bar);
        built.client_decorated = true;
        built.header_is_titlebar = true;
    }
    return built;
}

void remove_title_bar(GtkWidget* window, const TitleBar& built) {
    if (built.drag_area)
        gtk_widget_destroy(built.drag_area); // the overlay style's header bar with it
    gtk_window_set_titlebar(GTK_WINDOW(window), nullptr);
}

} // namespace orvane::platform::gtk

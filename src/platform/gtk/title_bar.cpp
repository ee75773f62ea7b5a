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

std::string window_css(const WindowAttributes& attributes) {
    std::string background;
    if (attributes.transparent)
        background = "transparent";
    else if (attributes.background_color)
        background = css_colour(*attributes.background_color);
    std::string css;
    if (!background.empty())
        css += "window { background-color: " + background + "; }\n";
    if (attributes.title_bar_style == TitleBarStyle::Transparent) {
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

TitleBar build_title_bar(GtkWidget* window, GtkWidget* content, GtkCssProvider* css,
                         const WindowAttributes& attributes, const std::string& title) {
    TitleBar built;
    if (!attributes.decorations)
        return built;
    const bool header_needed =
        attributes.title_bar_style != TitleBarStyle::Visible || attributes.hidden_title;
    if (!header_needed)
        return built;

    built.header_bar = gtk_header_bar_new();
    GtkHeaderBar* header = GTK_HEADER_BAR(built.header_bar);
    gtk_header_bar_set_show_close_button(header, TRUE);
    gtk_header_bar_set_decoration_layout(
        header,
        decoration_layout(attributes.minimizable, attributes.maximizable, attributes.closable).c_str());
    if (attributes.hidden_title) {
        // An empty custom title keeps the header bar's height without any text.
        gtk_header_bar_set_custom_title(header, gtk_label_new(nullptr));
    } else {
        gtk_header_bar_set_title(header, title.c_str());
    }
    gtk_style_context_add_provider(gtk_widget_get_style_context(built.header_bar), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (attributes.title_bar_style != TitleBarStyle::Visible)
        gtk_style_context_add_class(gtk_widget_get_style_context(built.header_bar),
                                    kTransparentTitleBarClass);
    gtk_widget_show_all(built.header_bar);

    if (attributes.title_bar_style == TitleBarStyle::Overlay) {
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

} // namespace orvane::platform::gtk

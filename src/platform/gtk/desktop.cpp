/*
 * Answers questions about monitors, the pointer and the theme by asking GDK and GTK anew at each
 * call, with nothing cached. GDK reports logical coordinates, which are multiplied here by the
 * scale of the monitor concerned. Both display queries build their results through
 * display_from_monitor, so they fill the same fields. Without a default GDK display the answers
 * are an empty list, no value or the default position.
 */
#include "platform/gtk/desktop.h"

#include "platform/gtk/conversions.h"
#include "platform/gtk/gobject_ptr.h"

namespace orvane::platform::gtk {

namespace {

// At scale 2, a monitor at (1920, 0) sized 1280x720 becomes (3840, 0) sized 2560x1440. Positions
// may be negative; sizes stop at zero.
PhysicalRect physical_rect(const GdkRectangle& logical, double scale) {
    return PhysicalRect{
        PhysicalPosition{to_physical(logical.x, scale), to_physical(logical.y, scale)},
        PhysicalSize{to_physical_length(logical.width, scale), to_physical_length(logical.height, scale)}};
}

} // namespace

Display display_from_monitor(GdkMonitor* monitor) {
    Display display;
    // Read first, because both rectangles below are scaled by it.
    display.scale_factor = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    GdkRectangle work_area{};
    gdk_monitor_get_workarea(monitor, &work_area);
    display.frame = physical_rect(geometry, display.scale_factor);
    display.work_area = physical_rect(work_area, display.scale_factor);
    // On X11, GDK reports the output's connector name ("DP-1", "screen") as the model.
    if (const char* model = gdk_monitor_get_model(monitor); model && *model)
        display.name = model;
    else if (const char* maker = gdk_monitor_get_manufacturer(monitor); maker && *maker)
        display.name = maker;
    return display;
}

std::vector<Display> list_displays() {
    std::vector<Display> displays;
    GdkDisplay* gdk_display = gdk_display_get_default();
    if (!gdk_display)
        return displays;
    const int count = gdk_display_get_n_monitors(gdk_display);
    for (int i = 0; i < count; ++i) {
        if (GdkMonitor* monitor = gdk_display_get_monitor(gdk_display, i))
            displays.push_back(display_from_monitor(monitor));
    }
    return displays;
}

std::optional<Display> primary_display() {
    GdkDisplay* gdk_display = gdk_display_get_default();
    if (!gdk_display)
        return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display);
    // GDK may know of no primary monitor, as on Wayland, so the first one stands in.
    if (!monitor && gdk_display_get_n_monitors(gdk_display) > 0)
        monitor = gdk_display_get_monitor(gdk_display, 0);
    if (!monitor)
        return std::nullopt;
    return display_from_monitor(monitor);
}

PhysicalPosition cursor_position() {
    GdkDisplay* gdk_display = gdk_display_get_default();
    if (!gdk_display)
        return {};
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
        return {};
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_display, x, y);
    // The position is scaled by the monitor under the pointer: (100, 50) on a monitor of scale 2
    // gives (200, 100). With no monitor there, it stays as it is.
    const double scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1.0;
    return PhysicalPosition{to_physical(x, scale), to_physical(y, scale)};
}

Theme theme_from_settings(GtkSettings* settings) {
    if (!settings)
        return Theme::Light;
    gboolean prefer_dark = FALSE;
    char* raw_name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &raw_name,
                 nullptr);
    // g_object_get hands out a newly allocated copy of a string property, which has to be freed
    // here, also when the next check returns early.
    GCharPtr name(raw_name);
    if (prefer_dark)
        return Theme::Dark;
    if (name) {
        // Lower-cased so that "Adwaita-dark" and "Yaru-Dark" both match.
        GCharPtr lower(g_ascii_strdown(name.get(), -1));
        if (std::string_view(lower.get()).find("dark") != std::string_view::npos)
            return Theme::Dark;
    }
    return Theme::Light;
}

} // namespace orvane::platform::gtk

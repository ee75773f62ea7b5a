// Screen capture through Xlib and cairo, kept apart from the platform types (Xlib
// defines its own `Display` and `Window`).

#include "harness.h"

#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <cstdio>

namespace orvane::e2e {

// Paints the root window, shifted, onto an image of the requested size and writes that image out.
// Every failure it detects gives false and a line on stderr.
bool save_screen_png(const std::string& path, int x, int y, int width, int height) {
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "screen capture: cannot open the display\n");
        return false;
    }
    const ::Window root = DefaultRootWindow(display);
    XWindowAttributes root_attributes{};
    XGetWindowAttributes(display, root, &root_attributes);
    cairo_surface_t* screen = cairo_xlib_surface_create(display, root, root_attributes.visual,
                                                        root_attributes.width, root_attributes.height);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(image);
    // The negated offset brings screen pixel (x, y) to image pixel (0, 0): with x = 100, screen
    // column 130 lands in image column 30.
    cairo_set_source_surface(cr, screen, -x, -y);
    cairo_paint(cr);
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(image, path.c_str());
    // The status is a plain value and outlives the surfaces; the screen surface draws through the
    // connection, so it goes before XCloseDisplay.
    cairo_surface_destroy(image);
    cairo_surface_destroy(screen);
    XCloseDisplay(display);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "screen capture: %s\n", cairo_status_to_string(status));
        return false;
    }
    return true;
}

} // namespace orvane::e2e

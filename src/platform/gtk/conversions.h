#pragma once

// The one place where values cross between the shell's types and GLib, GDK and libsoup
// types: strings, headers, colours, pixel units, URI lists. Main thread only where a
// function touches a GObject; the pure helpers are thread-safe.

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <libsoup/soup.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform::gtk {

// A C string from GLib as a std::string; null becomes "".
std::string to_string(const char* text);

// Takes a g_malloc'ed string, frees it, returns its text (null becomes "").
std::string take_string(char* text);

// Logical ("application") pixels to physical pixels and back. GTK 3 scales by whole
// numbers; rounding keeps odd logical values stable.
int32_t to_physical(double logical, double scale_factor);
uint32_t to_physical_length(double logical, double scale_factor);
double to_logical(int64_t physical, double scale_factor);

std::vector<Header> headers_from_soup(SoupMessageHeaders* headers);
// A new header list (transfer full) holding `headers` in order.
SoupMessageHeaders* soup_headers_from(const std::vector<Header>& headers);

GdkRGBA to_gdk_rgba(const Rgba& colour);
// A pixbuf holding a copy of `image`'s pixels; null when the image is not complete or
// larger than GDK can hold.
GObjectPtr<GdkPixbuf> to_pixbuf(const RgbaImage& image);
// `rgba(r, g, b, a)` for CSS.
std::string css_colour(const Rgba& colour);

// Local file paths named by a "text/uri-list" payload (RFC 2483): comment lines and
// non-file URIs are skipped.
std::vector<std::string> paths_from_uri_list(std::string_view uri_list);

// Reads `stream` to its end (a request body); an error carries GLib's message.
Result<std::string> read_all(GInputStream* stream);

} // namespace orvane::platform::gtk

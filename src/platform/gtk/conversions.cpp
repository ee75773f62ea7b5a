/*
 * Translates strings, pixel units, headers, images and colours between the shell's values and
 * those of the GTK stack, keeping no state between calls. Results are copies, so they outlive the
 * input they were made from. The raw list from soup_headers_from is the one result whose release
 * is left to the caller. Null or unusable input gives an empty or null result, and only read_all
 * can report an error.
 */
#include "platform/gtk/conversions.h"

#include "platform/gtk/gobject_ptr.h"

#include <cmath>

namespace orvane::platform::gtk {

std::string to_string(const char* text) {
    return text ? std::string(text) : std::string();
}

std::string take_string(char* text) {
    // Owned before the copy is made, so the GLib string is freed even if building the std::string
    // throws.
    GCharPtr owned(text);
    return to_string(owned.get());
}

int32_t to_physical(double logical, double scale_factor) {
    // Halves round away from zero: 10.5 at scale 1 gives 11, and -10.5 gives -11. The product has
    // to fit an int32_t.
    return static_cast<int32_t>(std::lround(logical * scale_factor));
}

uint32_t to_physical_length(double logical, double scale_factor) {
    const double value = std::round(logical * scale_factor);
    // Converting a negative double to an unsigned type is undefined, so a length of -3 at scale 2
    // ends as 0.
    return value <= 0 ? 0u : static_cast<uint32_t>(value);
}

double to_logical(int64_t physical, double scale_factor) {
    // A scale of zero or less counts as 1: 300 at 1.5 gives 200, 300 at 0 stays 300.
    return scale_factor > 0 ? static_cast<double>(physical) / scale_factor : static_cast<double>(physical);
}

std::vector<Header> headers_from_soup(SoupMessageHeaders* headers) {
    std::vector<Header> out;
    if (!headers)
        return out;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    // The name and value still belong to the header list, hence the copies.
    while (soup_message_headers_iter_next(&iter, &name, &value))
        out.push_back(Header{to_string(name), to_string(value)});
    return out;
}

SoupMessageHeaders* soup_headers_from(const std::vector<Header>& headers) {
    SoupMessageHeaders* out = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& header : headers)
        soup_message_headers_append(out, header.name.c_str(), header.value.c_str());
    return out;
}

GdkRGBA to_gdk_rgba(const Rgba& colour) {
    return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
}

GObjectPtr<GdkPixbuf> to_pixbuf(const RgbaImage& image) {
    constexpr uint32_t kMaxSide = G_MAXINT / 4; // the row stride is an int
    if (!image.complete() || image.width > kMaxSide || image.height > kMaxSide)
        return nullptr;
    const size_t bytes = static_cast<size_t>(image.width) * image.height * 4;
    // g_bytes_new copies the pixels and the pixbuf takes its own reference to the bytes, so
    // neither `image` nor `pixels` has to outlive this call.
    GBytesPtr pixels(g_bytes_new(image.rgba.data(), bytes));
    return adopt_object(
        gdk_pixbuf_new_from_bytes(pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                  static_cast<int>(image.height), static_cast<int>(image.width * 4)));
}

std::string css_colour(const Rgba& colour) {
    // g_ascii_formatd: the decimal point must not follow the user's locale.
    char alpha[G_ASCII_DTOSTR_BUF_SIZE];
    // Three decimals: an alpha of 128 gives 0.502.
    g_ascii_formatd(alpha, sizeof alpha, "%.3f", colour.alpha / 255.0);
    return "rgba(" + std::to_string(colour.red) + ", " + std::to_string(colour.green) + ", " +
           std::to_string(colour.blue) + ", " + alpha + ")";
}

std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < uri_list.size()) {
        size_t end = uri_list.find('\n', start);
        if (end == std::string_view::npos)
            end = uri_list.size();
        std::string line(uri_list.substr(start, end - start));
        // Steps past the newline; after a last line without one this exceeds the size and ends the
        // loop.
        start = end + 1;
        // Lines end in CRLF, so cutting at the newline leaves a carriage return that would spoil
        // the path.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        GCharPtr path(g_filename_from_uri(line.c_str(), nullptr, nullptr));
        if (path)
            paths.emplace_back(path.get());
    }
    return paths;
}

Result<std::string> read_all(GInputStream* stream) {
    std::string out;
    if (!stream)
        return out;
    char buffer[16 * 1024];
    for (;;) {
        GError* raw_error = nullptr;
        // Blocks, and may return fewer bytes than the buffer holds; only 0 means the end.
        const gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &raw_error);
        // Bytes gathered before a failure are dropped with `out`.
        if (n < 0) {
            GErrorPtr error(raw_error);
            return make_error(error ? to_string(error->message)
                                    : std::string("failed to read the request body"));
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

} // namespace orvane::platform::gtk

/*
 * Writes one line to stderr naming the callback, with "unknown exception" when the error is null.
 */
#include "platform/gtk/guard.h"

#include <cstdio>

namespace orvane::platform::gtk {

void report_callback_exception(const char* where, const std::exception* error) noexcept {
    std::fprintf(stderr, "orvane: exception in %s: %s\n", where, error ? error->what() : "unknown exception");
}

} // namespace orvane::platform::gtk

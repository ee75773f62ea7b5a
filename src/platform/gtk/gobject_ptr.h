#pragma once

// Owning wrappers for the GLib, GObject and libsoup values the GTK backend keeps.
// Main thread only, like the objects they hold.

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace orvane::platform::gtk {

template <typename T>
struct GObjectUnref {
    void operator()(T* p) const { g_object_unref(p); }
};
// Owns one reference to a GObject.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

// Takes a new reference (for objects the caller does not own, or floating ones).
template <typename T>
GObjectPtr<T> ref_object(T* object) {
    return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr);
}

// Adopts a reference the caller already owns ("transfer full").
template <typename T>
GObjectPtr<T> adopt_object(T* object) {
    return GObjectPtr<T>(object);
}

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GStrvDeleter {
    void operator()(gchar** v) const { g_strfreev(v); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvDeleter>;

struct GBytesDeleter {
    void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

} // namespace orvane::platform::gtk

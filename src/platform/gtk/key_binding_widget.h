#pragma once

// The text view a web view leaves behind, given back when the web view goes.
//
// WebKitGTK 2.50 (GTK 3) reads key bindings through a GtkTextView of its own that it
// makes a child of the web view, outside the children the web view lists, and never
// takes back: the child's reference from its parent is never dropped, so every web view
// made and destroyed left that text view (with its buffer, style and input method, about
// 19 KiB) for good. While a web view is made the text views given a web view for a
// parent are noted; as the web view is destroyed each one it still parents is unparented,
// and WebKit's own reference, dropped as the web view is finalized, then frees it.
// Where WebKit takes the widget back itself, nothing is left to do. Main thread only.

#include <webkit2/webkit2.h>

#include <vector>

namespace orvane::platform::gtk {

class KeyBindingWidgetWatch {
  public:
    // Notes the text views parented to a web view from now until `release_with`.
    KeyBindingWidgetWatch();
    ~KeyBindingWidgetWatch();

    KeyBindingWidgetWatch(const KeyBindingWidgetWatch&) = delete;
    KeyBindingWidgetWatch& operator=(const KeyBindingWidgetWatch&) = delete;

    // Stops watching; `view` gives the noted text views it parents back as it is destroyed.
    void release_with(WebKitWebView* view);

  private:
    static gboolean on_parent_set(GSignalInvocationHint*, guint, const GValue* values, gpointer self);
    void stop();

    guint m_signal = 0;
    gulong m_hook = 0;
    std::vector<GtkWidget*> m_noted;
};

} // namespace orvane::platform::gtk

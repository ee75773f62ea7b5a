#pragma once

// The scripts `queue_script` gives one web view. A script that comes alone goes to the
// engine at once, untracked. One that follows another closely (the answers to calls whose
// messages arrived together) goes at once too while fewer than two tracked ones still
// run; otherwise it waits, and everything that waited goes as one script when one of them
// is done. Under many calls in flight the web process then parses and runs one script, and
// the UI process sends one message, per batch instead of per answer, while a lone call
// waits for nothing and costs no completion. Main thread only.

#include <webkit2/webkit2.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::platform::gtk {

class ScriptOutbox : public std::enable_shared_from_this<ScriptOutbox> {
  public:
    explicit ScriptOutbox(WebKitWebView* view) : m_view(view) {}

    void queue(std::string_view script);
    // `evaluate_script`: sends what waits, then `script` alone, at once.
    void evaluate(std::string_view script);
    // Sends what waits now: before a load, which must not overtake it.
    void flush();
    // A new document committed: what waits was for the one before and is dropped.
    void drop_waiting() { m_waiting.clear(); }
    // The view is going away: what waits is dropped, as the engine would drop it.
    void detach();

  private:
    void send(std::string_view script, bool tracked);
    static void on_done(GObject* view, GAsyncResult* result, gpointer data);

    WebKitWebView* m_view;
    std::string m_waiting;    // each script inside its own try
    int m_running = 0;        // tracked, sent and not yet done
    gint64 m_last_queued = 0; // g_get_monotonic_time() of the last `queue`
};

} // namespace orvane::platform::gtk

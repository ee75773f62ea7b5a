#include "platform/gtk/script_outbox.h"

#include "platform/gtk/guard.h"

#include <utility>

namespace orvane::platform::gtk {

namespace {

// Larger scripts (big answers) go alone: joining would copy them again for nothing.
constexpr size_t kJoinLimit = 64 * 1024;
// Sent and not done: one the engine runs and one on its way, so the engine never waits
// for the UI process between two batches.
constexpr int kRunningLimit = 2;
// A script queued sooner than this after the one before is part of a burst, and tracked.
// Calls one at a time are hundreds of microseconds apart.
constexpr gint64 kBurstMicroseconds = 100;

} // namespace

void ScriptOutbox::queue(std::string_view script) {
    if (!m_view)
        return;
    const gint64 now = g_get_monotonic_time();
    const bool burst = now - std::exchange(m_last_queued, now) < kBurstMicroseconds;
    if (m_running == 0 && !burst && m_waiting.empty()) {
        send(script, false);
        return;
    }
    if (m_running < kRunningLimit || script.size() > kJoinLimit) {
        flush();
        send(script, true);
        return;
    }
    // An exception ends only its own script, and the page does not see it, as when each
    // is evaluated alone. The newline ends a line comment the script may end with.
    m_waiting += "try{";
    m_waiting += script;
    m_waiting += "\n}catch(e){}\n";
}

void ScriptOutbox::evaluate(std::string_view script) {
    if (!m_view)
        return;
    flush();
    send(script, false);
}

void ScriptOutbox::flush() {
    if (m_view && !m_waiting.empty()) {
        send(m_waiting, true);
        // The buffer is kept for the next batch unless an unusual burst made it large.
        if (m_waiting.capacity() > 16 * kJoinLimit)
            m_waiting = std::string();
        else
            m_waiting.clear();
    }
}

void ScriptOutbox::detach() {
    m_view = nullptr;
    m_waiting.clear();
}

void ScriptOutbox::send(std::string_view script, bool tracked) {
    if (!tracked) {
        webkit_web_view_evaluate_javascript(m_view, script.data(), static_cast<gssize>(script.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
        return;
    }
    ++m_running;
    webkit_web_view_evaluate_javascript(m_view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, &ScriptOutbox::on_done,
                                        new std::weak_ptr<ScriptOutbox>(weak_from_this()));
}

void ScriptOutbox::on_done(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::weak_ptr<ScriptOutbox>> weak(static_cast<std::weak_ptr<ScriptOutbox>*>(data));
    // The script's value and error are not wanted; a script that threw, or a page that
    // went, still ends the wait.
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
        g_object_unref(value);
    g_clear_error(&error);
    guard("evaluate-javascript", [&] {
        if (auto outbox = weak->lock()) {
            --outbox->m_running;
            outbox->flush();
        }
    });
}

} // namespace orvane::platform::gtk

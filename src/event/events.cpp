/*
 * Takes events from shell code to page listeners and in-shell handlers. Emissions choose an
 * audience and then share one path, which checks the name, turns the payload into JSON text on the
 * calling thread and delivers on the main thread. An error along that path skips whatever would
 * have followed. Registration and removal work on registries held as app state, which the event
 * plugin must have set up first.
 */
#include "event/events.h"

#include "app/app_state.h"
#include "event/scripts.h"
#include "manager/window_manager.h"

#include <future>

namespace orvane::event {

namespace {

constexpr std::string_view kCloseRequested = "vossa://close-requested";

// Runs `task` on the main thread: inline there, otherwise waits for the loop.
template <typename T>
Result<T> on_main(const AppHandle& app, std::function<Result<T>()> task) {
    // Posting from the main thread and waiting would block the very loop that has to run the task,
    // so it runs inline there. Any other caller blocks until the task is done, so it must not hold
    // a lock the main thread may be waiting for.
    if (app.is_main_thread())
        return task();
    try {
        return app.run_on_main(std::move(task)).get();
    } catch (const std::future_error&) {
        // The loop ended before the task ran.
        return make_error("the event loop is gone");
    }
}

std::string payload_text(const nlohmann::json& payload) {
    // File names in drag events need not be UTF-8; they are written with replacement
    // characters rather than failing the emission.
    return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Main thread: evaluates the emit script in every web view that listens for `event`,
// then runs the in-shell handlers. Stops at the first web view that is gone.
Result<void> deliver(const AppHandle& app, std::string_view event, const std::string& payload,
                     const Audience& audience) {
    auto listeners = listeners_of(app);
    // Without registries there is nobody to deliver to, which counts as success; registering a
    // listener in that state is an error instead.
    if (!listeners)
        return {};
    auto deliveries = listeners->deliveries(event, webview_table(app).labels(), audience);
    for (const auto& d : deliveries) {
        auto* webview = webview_table(app).native(d.webview);
        // Web views earlier in the list already have their script queued by now, while later ones
        // and the in-shell handlers miss this event.
        if (!webview)
            return make_error("webview not found");
        webview->queue_script(emit_script(event, payload, d.ids));
    }
    listeners->run_handlers(event, payload, audience);
    return {};
}

Result<void> emit_with(const AppHandle& app, std::string_view event, const nlohmann::json& payload,
                       Audience audience) {
    TRY_VOID(check_event_name(event));
    // The payload is serialized once, so the web views and the in-shell handlers of one emission
    // work from the same text.
    return on_main<void>(app,
                         [app, event = std::string(event), payload = payload_text(payload),
                          audience = std::move(audience)]() -> Result<void> {
                             return deliver(app, event, payload, audience);
                         });
}

// Compares whole names: a drag event not listed here would go to the window's listeners.
bool is_drag_event(std::string_view event) {
    return event == "vossa://drag-enter" || event == "vossa://drag-over" || event == "vossa://drag-drop" ||
           event == "vossa://drag-leave";
}

} // namespace

std::shared_ptr<Listeners> listeners_of(const AppHandle& app) {
    return app.state<Listeners>();
}

Result<void> emit(const AppHandle& app, std::string_view event, const nlohmann::json& payload) {
    return emit_with(app, event, payload, Audience::everyone());
}

Result<void> emit_to(const AppHandle& app, const EventTarget& target, std::string_view event,
                     const nlohmann::json& payload) {
    return emit_with(app, event, payload, Audience::target(target));
}

Result<void> emit_to_window(const AppHandle& app, std::string_view window_label, std::string_view event,
                            const nlohmann::json& payload) {
    return emit_with(app, event, payload, Audience::window(std::string(window_label)));
}

Result<EventId> listen(const AppHandle& app, std::string_view event, EventTarget target, Handler handler) {
    TRY_VOID(check_event_name(event));
    auto listeners = listeners_of(app);
    if (!listeners)
        return make_error("state not managed for field `event listeners`");
    return listeners->add_handler(std::string(event), std::move(target), std::move(handler));
}

void unlisten(const AppHandle& app, EventId id) {
    if (auto listeners = listeners_of(app))
        listeners->remove_handler(id);
}

Result<EventId> listen_page(const AppHandle& app, const std::string& webview_label, const std::string& event,
                            const EventTarget& target, uint32_t handler) {
    TRY_VOID(check_event_name(event));
    auto listeners = listeners_of(app);
    if (!listeners)
        return make_error("state not managed for field `event listeners`");
    // The id is drawn first because the script carries it to the page. If queueing the script
    // fails, TRY_VOID returns before the listener is recorded.
    EventId id = next_event_id();
    std::string script = listen_script(event, target, handler, id);
    TRY_VOID(on_main<void>(app, [app, webview_label, script = std::move(script)]() -> Result<void> {
        auto* webview = webview_table(app).native(webview_label);
        if (!webview)
            return make_error("webview not found");
        webview->queue_script(script);
        return {};
    }));
    listeners->add_page_listener(webview_label, event, id, target);
    return id;
}

void unlisten_page(const AppHandle& app, std::string_view event, EventId id) {
    if (auto listeners = listeners_of(app))
        listeners->remove_page_listener(event, id);
}

Result<void> emit_window_event(const AppHandle& app, const std::string& window_label,
                               const std::string& event, const nlohmann::json& payload) {
    if (event == "vossa://window-created" || event == "vossa://webview-created")
        return emit(app, event, payload);
    if (is_drag_event(event)) {
        auto webviews = window_table(app).webviews_of(window_label);
        // all_of is true for an empty list, so a window without web views also takes the label
        // route. For window "main", web views ["main"] lead to the label, while ["main", "side"]
        // lead to the window's listeners.
        bool all_share_label = std::all_of(webviews.begin(), webviews.end(),
                                           [&](const std::string& label) { return label == window_label; });
        if (all_share_label)
            return emit_to(app, EventTarget::any_label(window_label), event, payload);
    }
    return emit_to_window(app, window_label, event, payload);
}

bool on_close_requested(const AppHandle& app, const std::string& window_label) {
    bool prevented = false;
    if (auto listeners = listeners_of(app)) {
        // In-shell handlers have no say in this, nor do page listeners with target Any, even
        // though the emission below reaches those. The answer is settled before emitting, so a
        // listener that unregisters on hearing the event does not change it.
        prevented = listeners->any_page_listener(kCloseRequested, [&](const EventTarget& t) {
            return (t.kind == EventTarget::Kind::Window || t.kind == EventTarget::Kind::WebviewWindow) &&
                   t.label == window_label;
        });
    }
    // The page decides what happens next, so it hears of the request either way.
    (void)emit_to_window(app, window_label, kCloseRequested, nullptr);
    return prevented;
}

} // namespace orvane::event

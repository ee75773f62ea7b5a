#include "event/event_plugin.h"

#include "app/app_state.h"
#include "event/events.h"
#include "event/scripts.h"
#include "ipc/args.h"

namespace orvane::ipc {

// An event-name argument: any text that breaks the name rule is an argument error.
template <>
struct FromJson<event::EventName> {
    static Result<event::EventName> read(const nlohmann::json& v) {
        auto text = TRY(json_read::string(v));
        if (!event::is_valid_event_name(text))
            return make_error(std::string(event::kInvalidEventNameArg));
        return event::EventName{std::move(text)};
    }
};

template <>
struct FromJson<event::EventTarget> {
    static Result<event::EventTarget> read(const nlohmann::json& v) { return event::read_event_target(v); }
};

} // namespace orvane::ipc

namespace orvane::event {

namespace {

using ipc::arg;
using ipc::Invoke;
using ipc::optional_arg;

Result<nlohmann::json> handle_listen(Invoke& invoke) {
    auto event = TRY(arg<EventName>(invoke, "event"));
    auto target = TRY(arg<EventTarget>(invoke, "target"));
    auto handler = TRY(arg<uint32_t>(invoke, "handler"));
    return TRY(listen_page(invoke.app(), invoke.webview.label, event.value, target, handler));
}

Result<nlohmann::json> handle_unlisten(Invoke& invoke) {
    auto event = TRY(arg<EventName>(invoke, "event"));
    auto id = TRY(arg<uint32_t>(invoke, "eventId"));
    unlisten_page(invoke.app(), event.value, id);
    return nullptr;
}

Result<nlohmann::json> handle_emit(Invoke& invoke) {
    auto event = TRY(arg<EventName>(invoke, "event"));
    auto payload = TRY(optional_arg<nlohmann::json>(invoke, "payload"));
    TRY_VOID(emit(invoke.app(), event.value, payload.value_or(nullptr)));
    return nullptr;
}

Result<nlohmann::json> handle_emit_to(Invoke& invoke) {
    auto target = TRY(arg<EventTarget>(invoke, "target"));
    auto event = TRY(arg<EventName>(invoke, "event"));
    auto payload = TRY(optional_arg<nlohmann::json>(invoke, "payload"));
    TRY_VOID(emit_to(invoke.app(), target, event.value, payload.value_or(nullptr)));
    return nullptr;
}

bool handle_command(Invoke& invoke) {
    Result<nlohmann::json> (*handler)(Invoke&) = nullptr;
    if (invoke.command == "listen")
        handler = handle_listen;
    else if (invoke.command == "unlisten")
        handler = handle_unlisten;
    else if (invoke.command == "emit")
        handler = handle_emit;
    else if (invoke.command == "emit_to")
        handler = handle_emit_to;
    else
        return false;
    invoke.resolver.respond_with(handler(invoke));
    return true;
}

// Installs the registries and routes the manager's window happenings through them.
Result<void> setup(const AppHandle& app, const nlohmann::json&) {
    app.manage(std::make_shared<Listeners>());
    auto& state = app.internals();
    // The hooks live inside the app state, so they must not own it.
    std::weak_ptr<AppState> weak = state.weak_from_this();
    state.emit_window_event = [weak](const std::string& window, const std::string& event,
                                     const nlohmann::json& payload) {
        if (auto s = weak.lock())
            (void)emit_window_event(AppHandle(s), window, event, payload);
    };
    state.close_requested_listener = [weak](const std::string& window) {
        auto s = weak.lock();
        return s && on_close_requested(AppHandle(s), window);
    };
    return {};
}

// A closed web view, or those of a destroyed window, can never receive again; their page
// listeners would otherwise keep blocking close requests of their window, or of a later
// window with the same label.
void on_run_event(const AppHandle& app, const RunEvent& event) {
    const auto gone = webviews_gone(event);
    if (gone.empty())
        return;
    auto listeners = listeners_of(app);
    if (!listeners)
        return;
    for (const auto& webview : gone)
        listeners->forget_webview(webview);
}

} // namespace

std::shared_ptr<Plugin> event_plugin() {
    return PluginBuilder("event")
        .js_init_script(event_plugin_script())
        .setup(setup)
        .invoke_handler(handle_command)
        .on_new_document([](const WebviewRef& webview) {
            // The old document's listeners went with it: they must not hear events meant for
            // the next one, nor hold its window open on a close request.
            if (auto listeners = listeners_of(webview.app))
                listeners->forget_webview(webview.label);
        })
        .on_event(on_run_event)
        .build();
}

} // namespace orvane::event

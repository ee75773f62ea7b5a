#pragma once

// The shell side of events: emitting to page listeners and in-shell handlers, page
// listener registration for the "event" plugin, and in-shell handler registration for
// other components.
//
// Threads: every function is thread-safe. Scripts are evaluated on the main thread; a
// call from another thread waits for the main thread to do that work (and fails when the
// loop is gone). In-shell handlers run on the main thread, after the page scripts.

#include "app/app_handle.h"
#include "event/registry.h"
#include "event/target.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvane::event {

// The registries of a running app (managed state set up by the event plugin); null
// before the plugin is initialized.
std::shared_ptr<Listeners> listeners_of(const AppHandle& app);

// Emit to all: every page listener of `event` in every web view, then every in-shell
// handler of `event`. A payload of null is delivered as null.
Result<void> emit(const AppHandle& app, std::string_view event, const nlohmann::json& payload);
// Emit to a target: as `emit`, with only the listeners `target` reaches. A web view that
// listens for `event` but has no such listener still receives the script (no ids).
Result<void> emit_to(const AppHandle& app, const EventTarget& target, std::string_view event,
                     const nlohmann::json& payload);
// Emit to a window's listeners: targets `Any`, or `Window` / `WebviewWindow` with that label.
Result<void> emit_to_window(const AppHandle& app, std::string_view window_label, std::string_view event,
                            const nlohmann::json& payload);

// Registers an in-shell handler; fails for a bad event name.
Result<EventId> listen(const AppHandle& app, std::string_view event, EventTarget target, Handler handler);
void unlisten(const AppHandle& app, EventId id);

// The page's `listen`: installs the listener record in the web view, then records it.
// Fails with the evaluation error ("webview not found") and records nothing.
Result<EventId> listen_page(const AppHandle& app, const std::string& webview_label, const std::string& event,
                            const EventTarget& target, uint32_t handler);
// The page's `unlisten`: forgets the id in every web view; evaluates nothing.
void unlisten_page(const AppHandle& app, std::string_view event, EventId id);

// A built-in window event ("vossa://…") of `window_label`, routed as it should be:
// "vossa://window-created" and "vossa://webview-created" to all, drag events to the
// label (when every web view of the window carries the window's label) or else to the
// window's listeners, the rest to the window's listeners.
Result<void> emit_window_event(const AppHandle& app, const std::string& window_label,
                               const std::string& event, const nlohmann::json& payload);

// The shell's close-request listener: true (keep the window open) when a page listens
// for "vossa://close-requested" with target `Window` or `WebviewWindow` of this window.
// Emits "vossa://close-requested" to the window's listeners either way.
bool on_close_requested(const AppHandle& app, const std::string& window_label);

} // namespace orvane::event

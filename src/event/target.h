#pragma once

// Event names and targets: the two value types every emission and every listener carry.
// Pure values; thread-safe.

#include "support/error.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvane::event {

// Event ids come from one process-wide counter shared by page listeners and in-shell
// handlers.
using EventId = uint32_t;

// Takes the next id (the first is 0). Thread-safe.
EventId next_event_id();

// Letters and digits (Unicode alphanumerics), "-", "/", ":" and "_"; the empty name is
// valid. A valid name can sit inside a single-quoted page-script string unescaped.
bool is_valid_event_name(std::string_view name);

// The check for names coming from shell components (not from page commands).
Result<void> check_event_name(std::string_view name);

// The reason a page command's event-name argument is refused (the dispatcher wraps it
// into an "invalid args" error).
inline constexpr std::string_view kInvalidEventNameArg =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Which listeners an emission is meant for, and what a listener is interested in.
struct EventTarget {
    enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };

    Kind kind = Kind::Any;
    std::string label; // for AnyLabel, Window, Webview and WebviewWindow

    static EventTarget any() { return {}; }
    static EventTarget app() { return {Kind::App, {}}; }
    static EventTarget any_label(std::string label) { return {Kind::AnyLabel, std::move(label)}; }
    static EventTarget window(std::string label) { return {Kind::Window, std::move(label)}; }
    static EventTarget webview(std::string label) { return {Kind::Webview, std::move(label)}; }
    static EventTarget webview_window(std::string label) { return {Kind::WebviewWindow, std::move(label)}; }

    bool has_label() const { return kind != Kind::Any && kind != Kind::App; }
    bool operator==(const EventTarget&) const = default;
};

std::string_view kind_name(EventTarget::Kind kind);

// {"kind":"Any"} or {"kind":"WebviewWindow","label":"main"}.
nlohmann::json to_json(const EventTarget& target);

// Reads a target the page sent, with the JSON reader's texts ("missing field `kind`",
// "unknown variant `X`, expected one of …").
Result<EventTarget> read_event_target(const nlohmann::json& value);

// True when an emission addressed to `emission` is meant for a listener registered with
// `listener`: an `Any` listener always is; otherwise as the filter table says.
bool reaches(const EventTarget& emission, const EventTarget& listener);

// True when a window event of `window_label` is meant for `listener`: `Any`, or `Window`
// or `WebviewWindow` with that label (`AnyLabel` listeners are not included).
bool reaches_window(std::string_view window_label, const EventTarget& listener);

} // namespace orvane::event

/*
 * Checks event names, converts event targets to and from JSON, and decides whether a listener
 * should get an emission or a window event. One table of kinds serves both directions: writing
 * indexes it by enum value, reading searches it by text. The event id counter is the one piece of
 * shared mutable state.
 */
#include "event/target.h"

#include "support/json_read.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace orvane::event {

namespace {

using Kind = EventTarget::Kind;

// Rows must stay in the enum's order, since kind_name uses the enum value as index: Window is 3,
// so row 3 must hold its text.
constexpr std::array<std::pair<Kind, std::string_view>, 6> kKinds = {{
    {Kind::Any, "Any"},
    {Kind::AnyLabel, "AnyLabel"},
    {Kind::App, "App"},
    {Kind::Window, "Window"},
    {Kind::Webview, "Webview"},
    {Kind::WebviewWindow, "WebviewWindow"},
}};

std::atomic<EventId> g_next_event_id{0};

bool name_char_allowed(UChar32 c) {
    return u_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
}

} // namespace

// Relaxed order is enough, as the atomic add alone keeps two threads from getting the same id. The
// counter wraps to 0 after 2^32 ids.
EventId next_event_id() {
    return g_next_event_id.fetch_add(1, std::memory_order_relaxed);
}

bool is_valid_event_name(std::string_view name) {
    int32_t i = 0;
    auto length = static_cast<int32_t>(name.size());
    while (i < length) {
        UChar32 c;
        // U8_NEXT moves i past the character and sets c negative on ill-formed UTF-8, so a broken
        // byte sequence refuses the name.
        U8_NEXT(name.data(), i, length, c);
        if (c < 0 || !name_char_allowed(c))
            return false;
    }
    return true;
}

Result<void> check_event_name(std::string_view name) {
    if (!is_valid_event_name(name))
        return make_error("only alphanumeric, '-', '/', ':', '_' permitted for event names: " +
                          std::string(name));
    return {};
}

std::string_view kind_name(Kind kind) {
    return kKinds[static_cast<size_t>(kind)].second;
}

nlohmann::json to_json(const EventTarget& target) {
    nlohmann::json out = {{"kind", kind_name(target.kind)}};
    if (target.has_label())
        out["label"] = target.label;
    return out;
}

Result<EventTarget> read_event_target(const nlohmann::json& value) {
    if (!value.is_object())
        return std::unexpected(json_read::invalid_type(value, "internally tagged enum EventTarget"));
    auto kind_member = value.find("kind");
    if (kind_member == value.end())
        return make_error("missing field `kind`");
    if (!kind_member->is_string())
        return std::unexpected(json_read::invalid_type(*kind_member, "variant identifier"));
    const auto& kind_text = kind_member->get_ref<const std::string&>();
    const auto* found = std::find_if(kKinds.begin(), kKinds.end(),
                                     [&](const auto& entry) { return entry.second == kind_text; });
    if (found == kKinds.end())
        return make_error(
            "unknown variant `" + kind_text +
            "`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`");
    EventTarget target{found->first, {}};
    // A label sent along with Any or App is ignored and stays empty in the result.
    if (target.has_label()) {
        auto label = value.find("label");
        if (label == value.end())
            return make_error("missing field `label`");
        target.label = TRY(json_read::string(*label));
    }
    return target;
}

bool reaches(const EventTarget& emission, const EventTarget& listener) {
    if (listener.kind == Kind::Any)
        return true;
    switch (emission.kind) {
    case Kind::Any:
        return true;
    case Kind::App:
        return listener.kind == Kind::App;
    case Kind::AnyLabel:
        // An App listener normally has an empty label, so without has_label an emission labelled
        // "" would match it.
        return listener.has_label() && listener.label == emission.label;
    case Kind::Window:
    case Kind::Webview:
    case Kind::WebviewWindow:
        // An emission to Window "main" reaches Window and AnyLabel listeners labelled "main", but
        // not a WebviewWindow listener with that label.
        return (listener.kind == emission.kind || listener.kind == Kind::AnyLabel) &&
               listener.label == emission.label;
    }
    return false;
}

bool reaches_window(std::string_view window_label, const EventTarget& listener) {
    if (listener.kind == Kind::Any)
        return true;
    return (listener.kind == Kind::Window || listener.kind == Kind::WebviewWindow) &&
           listener.label == window_label;
}

} // namespace orvane::event

/*
 * Builds the JavaScript that the shell evaluates in web views for events, by filling embedded
 * templates. Listener and emit scripts are rendered anew for each call from a template set up
 * once, while the plugin's page script is rendered once and kept. The values filled in are turned
 * into JSON or decimal text first.
 */
#include "event/scripts.h"

#include "support/fatal.h"
#include "support/js_literal.h"
#include "support/raw_template.h"

#include <vector>

namespace orvane::embedded {
extern const std::string_view event_emit_js;
extern const std::string_view event_listen_js;
extern const std::string_view event_plugin_js;
extern const std::string_view event_unregister_listener_js;
} // namespace orvane::embedded

namespace orvane::event {

namespace {

// Gives a JSON array: ids 4 and 7 become "[4,7]", and no ids become "[]".
std::string ids_json(std::span<const EventId> ids) {
    std::string out = "[";
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i)
            out += ',';
        out += std::to_string(ids[i]);
    }
    out += ']';
    return out;
}

} // namespace

std::string listen_script(std::string_view event, const EventTarget& target, uint32_t handler, EventId id) {
    static const RawTemplate kTemplate(embedded::event_listen_js);
    // Labels that are not UTF-8 are written with replacement characters rather than
    // failing the page call.
    auto target_text = to_json(target).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto handler_text = std::to_string(handler);
    auto id_text = std::to_string(id);
    return kTemplate.render(
        {{"event", event}, {"target", target_text}, {"handler", handler_text}, {"id", id_text}});
}

// The payload must already be JSON text, as it is not serialized here.
std::string emit_script(std::string_view event, std::string_view payload, std::span<const EventId> ids) {
    static const RawTemplate kTemplate(embedded::event_emit_js);
    auto ids_text = ids_json(ids);
    return kTemplate.render({{"event", event}, {"payload", payload}, {"ids", ids_text}});
}

const std::string& event_plugin_script() {
    static const std::string kScript = [] {
        // The file's text becomes the body of an arrow function, so it must be valid in that
        // position and may use the names event and eventId.
        std::string unregister =
            "(event, eventId) => " + std::string(script_file_text(embedded::event_unregister_listener_js));
        auto rendered = render_template(embedded::event_plugin_js,
                                        {template_raw("unregister_listener_function", unregister)});
        if (!rendered)
            fatal_unwrap(rendered.error().message);
        return std::move(*rendered);
    }();
    return kScript;
}

} // namespace orvane::event

#include "event/scripts.h"

#include "support/fatal.h"
#include "support/js_literal.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace orvane::embedded {
extern const std::string_view event_emit_js;
extern const std::string_view event_listen_js;
extern const std::string_view event_plugin_js;
extern const std::string_view event_unregister_listener_js;
} // namespace orvane::embedded

namespace orvane::event {

namespace {

constexpr std::string_view kRawPrefix = "__RAW_";

std::string_view trim_end(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A script template split once at its `__RAW_<name>__` placeholders, so that filling it
// (once per emission and web view) is plain concatenation.
class SplitTemplate {
  public:
    explicit SplitTemplate(std::string_view text) {
        text = trim_end(text);
        while (true) {
            auto start = text.find(kRawPrefix);
            auto end = start == std::string_view::npos ? start : text.find("__", start + kRawPrefix.size());
            if (end == std::string_view::npos) {
                m_literals.emplace_back(text);
                return;
            }
            m_literals.emplace_back(text.substr(0, start));
            m_names.emplace_back(text.substr(start + kRawPrefix.size(), end - start - kRawPrefix.size()));
            text.remove_prefix(end + 2);
        }
    }

    std::string render(std::initializer_list<std::pair<std::string_view, std::string_view>> values) const {
        size_t size = 0;
        for (const auto& literal : m_literals)
            size += literal.size();
        std::vector<std::string_view> filled;
        filled.reserve(m_names.size());
        for (const auto& name : m_names) {
            std::string_view value;
            bool found = false;
            for (const auto& [key, v] : values) {
                if (key == name) {
                    value = v;
                    found = true;
                }
            }
            if (!found)
                fatal("page script placeholder __RAW_" + name + "__ has no value");
            filled.push_back(value);
            size += value.size();
        }
        std::string out;
        out.reserve(size);
        for (size_t i = 0; i < m_names.size(); ++i) {
            out += m_literals[i];
            out += filled[i];
        }
        out += m_literals.back();
        return out;
    }

  private:
    std::vector<std::string> m_literals; // one more than names
    std::vector<std::string> m_names;
};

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
    static const SplitTemplate kTemplate(embedded::event_listen_js);
    // Labels that are not UTF-8 are written with replacement characters rather than
    // failing the page call.
    auto target_text = to_json(target).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto handler_text = std::to_string(handler);
    auto id_text = std::to_string(id);
    return kTemplate.render(
        {{"event", event}, {"target", target_text}, {"handler", handler_text}, {"id", id_text}});
}

std::string emit_script(std::string_view event, std::string_view payload, std::span<const EventId> ids) {
    static const SplitTemplate kTemplate(embedded::event_emit_js);
    auto ids_text = ids_json(ids);
    return kTemplate.render({{"event", event}, {"payload", payload}, {"ids", ids_text}});
}

const std::string& event_plugin_script() {
    static const std::string kScript = [] {
        std::string unregister =
            "(event, eventId) => " + std::string(trim_end(embedded::event_unregister_listener_js));
        auto rendered = render_template(embedded::event_plugin_js,
                                        {template_raw("unregister_listener_function", unregister)});
        if (!rendered)
            fatal_unwrap(rendered.error().message);
        return std::move(*rendered);
    }();
    return kScript;
}

} // namespace orvane::event

#pragma once

// Page-script rendering: JSON values become `JSON.parse('…')` literals, and script
// templates get their `__TEMPLATE_x__` / `__RAW_x__` placeholders filled.

#include "support/error.h"

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Serializes `value` as JSON, puts a backslash before every backslash and apostrophe,
// and wraps it as JSON.parse('…'). Fails only for text that is not valid UTF-8.
Result<std::string> to_js_literal(const nlohmann::json& value);

struct TemplateValue {
    enum class Kind { Json, Raw };
    std::string name; // placeholder name without prefix, e.g. "invoke_key"
    Kind kind = Kind::Json;
    nlohmann::json json; // for Json
    std::string raw;     // for Raw
};

inline TemplateValue template_json(std::string name, nlohmann::json value) {
    return {std::move(name), TemplateValue::Kind::Json, std::move(value), {}};
}
inline TemplateValue template_raw(std::string name, std::string text) {
    return {std::move(name), TemplateValue::Kind::Raw, nullptr, std::move(text)};
}

// Replaces, value by value in the given order, every occurrence of "__TEMPLATE_<name>__"
// (Json) or "__RAW_<name>__" (Raw) in `text`.
Result<std::string> render_template(std::string_view text, const std::vector<TemplateValue>& values);

// Replaces every occurrence of `from` in `text` by `to`.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

} // namespace orvane

/*
 * Turns JSON values into script literals and fills named placeholders in script templates with
 * them or with raw text.
 */
#include "support/js_literal.h"

namespace orvane {

Result<std::string> to_js_literal(const nlohmann::json& value) {
    std::string json;
    try {
        json = value.dump();
    } catch (const nlohmann::json::exception& e) {
        return make_error(e.what());
    }
    std::string out = "JSON.parse('";
    out.reserve(json.size() + 16);
    // The script's string literal removes one level of backslashes before JSON.parse sees the
    // text. The JSON text "it's" becomes JSON.parse('"it\'s"').
    for (char c : json) {
        if (c == '\\' || c == '\'')
            out += '\\';
        out += c;
    }
    out += "')";
    return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    // An empty `from` would be found at every position without moving `pos`, and the loop would
    // never end.
    if (from.empty())
        return std::string(text);
    size_t pos = 0;
    for (;;) {
        size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos)
            break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

Result<std::string> render_template(std::string_view text, const std::vector<TemplateValue>& values) {
    std::string out(text);
    // Each pass searches the text produced so far, including values already inserted, so the order
    // of `values` can change the result.
    for (const auto& value : values) {
        if (value.kind == TemplateValue::Kind::Raw) {
            out = replace_all(out, "__RAW_" + value.name + "__", value.raw);
        } else {
            auto literal = TRY(to_js_literal(value.json));
            out = replace_all(out, "__TEMPLATE_" + value.name + "__", literal);
        }
    }
    return out;
}

} // namespace orvane

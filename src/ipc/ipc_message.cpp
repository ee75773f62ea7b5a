/*
 * Decodes the JSON text of a page's message into a ParsedMessage. Fields come by position from an
 * array or by name from an object, and are checked and moved out of the one parsed value. Repeated
 * keys are then narrowed to those in the payload, and the options are read last for headers and
 * the blocked flag. The first field that does not fit ends the parse with an error.
 */
#include "ipc/ipc_message.h"

#include "support/fast_json.h"

namespace orvane::ipc {

using nlohmann::json;

namespace {

// serde-style position suffix: the end of the text.
std::string position_of_end(std::string_view text) {
    size_t line = 1, column = 0;
    for (char c : text) {
        if (c == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

} // namespace

Result<ParsedMessage> parse_ipc_message(std::string_view text) {
    json value;
    std::vector<std::string> repeated;
    try {
        value = parse_json(text, &repeated);
    } catch (const json::exception& e) { // parse_error, or out_of_range for a number like 1e400
        return make_error(e.what());
    }
    // The position goes into error texts only: it costs a pass over the whole message.
    auto where = [text] { return position_of_end(text); };
    ParsedMessage m;
    json options;
    auto field_error = [&](const char* name) {
        return make_error(std::string("missing field `") + name + "`" + where());
    };
    auto as_u32 = [&](const json& v) -> Result<uint32_t> {
        if (v.is_number_unsigned() && v.get<uint64_t>() <= UINT32_MAX)
            return static_cast<uint32_t>(v.get<uint64_t>());
        // Unsigned numbers over the limit also get here, since is_number_integer covers both
        // kinds. 4294967296 then fails the upper bound, and 18446744073709551615 converts to -1
        // and fails the lower one.
        if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= UINT32_MAX)
            return static_cast<uint32_t>(v.get<int64_t>());
        return make_error("invalid value: " + v.dump() + ", expected u32" + where());
    };
    auto as_string = [&](json& v) -> Result<std::string> {
        if (!v.is_string())
            return make_error("invalid type: " + v.dump() + ", expected a string" + where());
        // Moves the string out of the parsed value, so a field can be read only once.
        return std::move(v.get_ref<std::string&>());
    };
    if (value.is_array()) {
        // Positions 0 to 5 are read below; further elements are ignored.
        if (value.size() < 6)
            return make_error("invalid length " + std::to_string(value.size()) + ", expected struct Message" +
                              where());
        m.cmd = TRY(as_string(value[0]));
        m.callback = TRY(as_u32(value[1]));
        m.error = TRY(as_u32(value[2]));
        m.payload = std::move(value[3]);
        options = std::move(value[4]);
        m.invoke_key = TRY(as_string(value[5]));
    } else if (value.is_object()) {
        // Each field looked up once, in the order a missing one is reported.
        constexpr const char* kNames[] = {"cmd", "callback", "error", "payload", "__VOSSA_INVOKE_KEY__"};
        json* fields[std::size(kNames)];
        // All names are looked up before any type is checked, so a missing key field is reported
        // even when cmd has the wrong type.
        for (size_t i = 0; i < std::size(kNames); ++i) {
            auto it = value.find(kNames[i]);
            if (it == value.end())
                return field_error(kNames[i]);
            // The pointers stay valid because nothing is added to or removed from the object
            // afterwards.
            fields[i] = &*it;
        }
        m.cmd = TRY(as_string(*fields[0]));
        m.callback = TRY(as_u32(*fields[1]));
        m.error = TRY(as_u32(*fields[2]));
        m.payload = std::move(*fields[3]);
        m.invoke_key = TRY(as_string(*fields[4]));
        if (auto it = value.find("options"); it != value.end())
            options = std::move(*it);
    } else {
        return make_error("invalid type: expected struct Message" + where());
    }
    // Only the payload's repeated keys matter past this point, named from the payload.
    const std::string payload_pointer = value.is_array() ? "/3/" : "/payload/";
    for (auto& pointer : repeated) {
        // The cut keeps the prefix's last slash: "/payload/a/b" becomes "/a/b", and "/3/a" becomes
        // "/a". Pointers outside the payload are dropped.
        if (pointer.starts_with(payload_pointer))
            m.repeated_keys.push_back(pointer.substr(payload_pointer.size() - 1));
    }
    // Still null when the message has no options, so leaving them out and sending null mean the
    // same.
    if (!options.is_null()) {
        if (!options.is_object())
            return make_error("invalid type: expected struct Options" + where());
        if (auto headers = options.find("headers"); headers != options.end() && !headers->is_null()) {
            if (!headers->is_object())
                return make_error("invalid type: expected a map" + where());
            // Each header value must be a string; a number or null fails the whole message.
            for (auto& [name, v] : headers->items())
                m.headers.push_back({name, TRY(as_string(v))});
        }
        if (auto blocked = options.find("customProtocolIpcBlocked");
            blocked != options.end() && !blocked->is_null()) {
            if (!blocked->is_boolean())
                return make_error("invalid type: expected a boolean" + where());
            m.custom_protocol_ipc_blocked = blocked->get<bool>();
        }
    }
    return m;
}

} // namespace orvane::ipc

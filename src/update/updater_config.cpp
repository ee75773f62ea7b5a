/*
 * Builds an UpdaterConfig from the JSON section, field by field. Each lookup goes through one
 * helper that rejects duplicates and hands back a pointer into the caller's JSON. The first
 * failure ends the read, so the order of the reads decides which error a section with several
 * mistakes reports. The https rule comes last, once the switch and the endpoints are both known.
 */
#include "update/updater_config.h"

#include "support/json_read.h"
#include "url/url.h"

#include <algorithm>

namespace orvane::update {

namespace {

using nlohmann::json;

// A field and its second spelling. Given twice, or under both names, it is a duplicate.
struct Field {
    const char* name;
    const char* other = nullptr;
};

// Null means the field is absent, which is no error here; the caller decides what that implies. A
// non-null result is usable only while `section` lives.
Result<const json*> find_field(const json& section, const Field& field,
                               const std::vector<std::string>& repeated) {
    // Repeats are matched as JSON pointers: `endpoints` is sought as `/endpoints`, and a key
    // repeated deeper down, such as `/windows/a`, does not count. A null key, for a field with one
    // spelling, is not looked up.
    auto seen_twice = [&](const char* key) {
        return key && std::find(repeated.begin(), repeated.end(), std::string("/") + key) != repeated.end();
    };
    const bool first = section.contains(field.name);
    const bool second = field.other && section.contains(field.other);
    if (seen_twice(field.name) || seen_twice(field.other) || (first && second))
        return make_error("duplicate field `" + std::string(field.name) + "`");
    if (first)
        return &section.at(field.name);
    if (second)
        return &section.at(field.other);
    return nullptr;
}

Result<bool> switch_value(const json& section, const Field& field, const std::vector<std::string>& repeated) {
    const json* value = TRY(find_field(section, field, repeated));
    return value ? TRY(json_read::boolean(*value)) : false;
}

} // namespace

Result<UpdaterConfig> read_updater_config(const json& section, const std::vector<std::string>& repeated) {
    if (!section.is_object())
        return std::unexpected(json_read::invalid_type(section, "struct Config"));
    UpdaterConfig config;
    config.dangerous_insecure_transport_protocol = TRY(switch_value(
        section, {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"}, repeated));
    config.dangerous_accept_invalid_certs = TRY(
        switch_value(section, {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs"}, repeated));
    config.dangerous_accept_invalid_hostnames = TRY(switch_value(
        section, {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames"}, repeated));
    // A missing list is accepted and leaves `endpoints` empty.
    if (const json* endpoints = TRY(find_field(section, {"endpoints"}, repeated))) {
        if (!endpoints->is_array())
            return std::unexpected(json_read::invalid_type(*endpoints, "a sequence"));
        for (const auto& endpoint : *endpoints) {
            auto parsed = TRY(url::Url::parse(TRY(json_read::string(endpoint))));
            // The serialized form is kept, so the https test below works on that and not on the
            // text as written.
            config.endpoints.push_back(parsed.href());
        }
    }
    const json* pubkey = TRY(find_field(section, {"pubkey"}, repeated));
    if (!pubkey)
        return make_error("missing field `pubkey`");
    config.pubkey = TRY(json_read::string(*pubkey));
    // An explicit null counts as absent; any other value that is not an object is an error.
    if (const json* windows = TRY(find_field(section, {"windows"}, repeated));
        windows && !windows->is_null()) {
        if (!windows->is_object())
            return std::unexpected(json_read::invalid_type(*windows, "struct WindowsConfig"));
        config.windows = *windows;
    }
    if (!config.dangerous_insecure_transport_protocol) {
        for (const auto& endpoint : config.endpoints) {
            if (!endpoint.starts_with("https:"))
                return make_error(kInsecureEndpoint);
        }
    }
    return config;
}

} // namespace orvane::update

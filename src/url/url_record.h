#pragma once

// Internal to src/url: the URL record the basic URL parser works on, and the parser
// itself with its state override (used by the setters and by URLPattern).

#include "url/url.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::url::detail {

struct UrlRecord {
    std::string scheme;
    std::string username;
    std::string password;
    std::string host; // serialized; meaningful when `has_host`
    bool has_host = false;
    std::optional<uint16_t> port;
    // An opaque path as it is; otherwise every segment preceded by "/" (so the empty
    // list is "" and the list holding one empty segment is "/").
    std::string path;
    bool opaque_path = false;
    std::string query;
    bool has_query = false;
    std::string fragment;
    bool has_fragment = false;
    SchemeType type = SchemeType::NotSpecial;

    bool is_special() const { return type != SchemeType::NotSpecial; }
    bool includes_credentials() const { return !username.empty() || !password.empty(); }
    bool cannot_have_credentials_or_port() const {
        return !has_host || host.empty() || type == SchemeType::File;
    }
    void set_scheme(std::string_view value) {
        scheme.assign(value);
        type = scheme_type(scheme);
    }
    void clear() {
        scheme.clear();
        username.clear();
        password.clear();
        host.clear();
        has_host = false;
        port.reset();
        path.clear();
        opaque_path = false;
        query.clear();
        has_query = false;
        fragment.clear();
        has_fragment = false;
        type = SchemeType::NotSpecial;
    }
};

enum class State : uint8_t {
    None,
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Hostname,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// The basic URL parser. Without a state override `url` must be empty and receives the
// result; with one, `url` is modified in place and an early return of the algorithm is
// a success. `base` is only consulted without a state override.
Result<void> basic_parse(std::string_view input, const Url* base, UrlRecord& url,
                         State state_override = State::None);

// "https://dummy.invalid/" as a record; URLPattern canonicalizes through it.
UrlRecord dummy_record();

} // namespace orvane::url::detail

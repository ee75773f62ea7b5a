// Feeds arbitrary bytes to the URL parser, alone and against two bases (one special, one
// not), and checks what every parsed URL must satisfy: its serialization parses back to
// itself, its components put back together give that serialization, and `can_parse`
// agrees with `parse`. Pages and deep links hand us such strings, so a crash or a broken
// offset here is a crash or a wrong origin check in the shell.

#include "url/url.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using orvane::url::Url;

[[noreturn]] void fail(std::string_view what, std::string_view input, std::string_view href) {
    std::fprintf(stderr, "url_fuzz: %.*s\n  input: %.*s\n  href:  %.*s\n", int(what.size()), what.data(),
                 int(input.size()), input.data(), int(href.size()), href.data());
    std::abort();
}

// The serializer's order: scheme, "//" and credentials and host when there is a host,
// "/." when a hostless path would otherwise read as one, path, query, fragment.
std::string reassemble(const Url& url) {
    std::string out = url.protocol();
    if (url.has_host()) {
        out += "//";
        if (url.has_credentials()) {
            out += url.username_view();
            if (!url.password_view().empty()) {
                out += ':';
                out += url.password_view();
            }
            out += '@';
        }
        out += url.host_and_port_view();
    } else if (!url.has_opaque_path() && url.pathname_view().starts_with("//")) {
        out += "/.";
    }
    out += url.pathname_view();
    if (const auto query = url.query()) {
        out += '?';
        out += *query;
    }
    if (const auto fragment = url.fragment()) {
        out += '#';
        out += *fragment;
    }
    return out;
}

void check(std::string_view input, const Url* base) {
    const auto url = Url::parse(input, base);
    if (Url::can_parse(input, base) != url.has_value())
        fail("can_parse disagrees with parse", input, url ? url->href() : "");
    if (!url)
        return;
    const std::string& href = url->href();
    const auto again = Url::parse(href);
    if (!again)
        fail("serialization does not parse", input, href);
    if (again->href() != href)
        fail("serialization is not a fixed point", input, again->href());
    if (reassemble(*url) != href)
        fail("components do not reassemble into href", input, reassemble(*url));
    const size_t fragment_length = url->fragment() ? url->fragment()->size() + 1 : 0;
    if (url->href_without_fragment() != std::string_view(href).substr(0, href.size() - fragment_length))
        fail("href without fragment is not href up to the fragment", input, href);
    (void)url->origin();
    (void)url->port_or_known_default();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Url special_base = *Url::parse("https://user:pw@app.orvane.com:8443/a/b/c?q#f");
    static const Url other_base = *Url::parse("orvane://open/settings/x?tab=2");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check(input, nullptr);
    check(input, &special_base);
    check(input, &other_base);
    return 0;
}

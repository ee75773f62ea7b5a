// URLPattern from text a page or a grant supplies, then matched. Input: the constructor
// string, a base URL line (empty for none) and the URL to match. What must hold: a
// compiled pattern built again from its own component patterns gives the same
// components (they are normalized; but for a default port, see below), `test` and `exec`
// agree, and so do the string and the parsed-URL forms of matching.

#include "fuzz_input.h"
#include "url/url.h"
#include "url/url_pattern.h"

namespace {

using namespace orvane;
using url::UrlPattern;
constexpr const char* kTarget = "url_pattern_fuzz";

url::UrlPatternInit components_of(const UrlPattern& p) {
    return {p.protocol(), p.username(), p.password(), p.hostname(), p.port(),
            p.pathname(), p.search(),   p.hash(),     std::nullopt};
}

// The components as an init dictionary takes them back: it drops one ":" after the
// protocol and one "?" or "#" before the search or hash, so each gets its own back.
url::UrlPatternInit init_from(const UrlPattern& p) {
    return {p.protocol() + ":", p.username(),     p.password(),   p.hostname(), p.port(),
            p.pathname(),       "?" + p.search(), "#" + p.hash(), std::nullopt};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest = fuzz::as_text(data, size);
    const bool ignore_case = !rest.empty() && (rest.front() & 1);
    const std::string_view source = fuzz::take_line(rest);
    const std::string_view base = fuzz::take_line(rest);
    const std::string input(rest);
    const auto base_url = base.empty() ? std::nullopt : std::optional(base);

    (void)UrlPattern::parse_constructor_string(source);
    const auto pattern = UrlPattern::create(source, base_url, {ignore_case});
    if (!pattern) {
        if (pattern.error().message.empty())
            fuzz::fail(kTarget, "an error without a text", source);
        return 0;
    }
    const auto rebuilt = UrlPattern::create(init_from(*pattern), {ignore_case});
    if (!rebuilt)
        fuzz::fail(kTarget, "normalized components do not compile", rebuilt.error().message);
    // A special scheme's default port is dropped when the protocol pattern is that scheme's
    // name; a constructor string may spell the name otherwise ("{}http" compiles to "http")
    // and keep the port, and only the normalized components then drop it.
    auto expected = components_of(*pattern);
    if (const auto port = url::default_port(url::scheme_type(rebuilt->protocol()));
        port && pattern->port() == std::to_string(*port))
        expected.port = "";
    if (components_of(*rebuilt) != expected)
        fuzz::fail(kTarget, "normalizing twice changes the components", source);

    const auto tested = pattern->test(url::UrlPatternInput(input));
    const auto executed = pattern->exec(url::UrlPatternInput(input));
    if (!tested || !executed)
        fuzz::fail(kTarget, "matching a string failed", input);
    if (*tested != executed->has_value())
        fuzz::fail(kTarget, "test and exec disagree", input);
    if (const auto parsed = url::Url::parse(input); parsed && pattern->test(*parsed) != *tested)
        fuzz::fail(kTarget, "the parsed URL matches otherwise than its text", input);
    return 0;
}

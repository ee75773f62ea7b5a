#pragma once

// URLPattern as the WHATWG URLPattern Standard defines it: construction from a
// constructor string (with an optional base URL) or from a per-component dictionary,
// canonicalization through the URL parser, and test/exec against URL strings or
// dictionaries.
//
// Failures that JavaScript reports as a TypeError are errors whose `kind` is
// `kUrlPatternTypeError`. A UrlPattern is immutable once built; it may be shared and
// matched from several threads.

#include "support/error.h"
#include "url/regexp.h"
#include "url/url.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orvane::url {

inline constexpr int kUrlPatternTypeError = 1;

// URLPatternInit: a member that is none is absent (not the same as empty).
struct UrlPatternInit {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
    std::optional<std::string> base_url;

    bool operator==(const UrlPatternInit&) const = default;
};

struct UrlPatternOptions {
    bool ignore_case = false;
};

// A URL string or a dictionary, as test() and exec() take them.
using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternComponentResult {
    std::string input;
    // In group order; none stands for a group that did not participate (undefined).
    std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

struct UrlPatternResult {
    std::vector<UrlPatternInput> inputs;
    UrlPatternComponentResult protocol;
    UrlPatternComponentResult username;
    UrlPatternComponentResult password;
    UrlPatternComponentResult hostname;
    UrlPatternComponentResult port;
    UrlPatternComponentResult pathname;
    UrlPatternComponentResult search;
    UrlPatternComponentResult hash;
};

class UrlPattern {
  public:
    enum class ComponentId : uint8_t { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };

    // new URLPattern(input, baseURL?, options?) with a constructor string.
    static Result<UrlPattern> create(std::string_view input,
                                     std::optional<std::string_view> base_url = std::nullopt,
                                     UrlPatternOptions options = {});
    // new URLPattern(init, options?).
    static Result<UrlPattern> create(const UrlPatternInit& init, UrlPatternOptions options = {});

    // Parses a constructor string into a dictionary of component patterns (no base URL
    // applied, nothing canonicalized).
    static Result<UrlPatternInit> parse_constructor_string(std::string_view input);

    // The normalized component patterns.
    const std::string& protocol() const { return component(ComponentId::Protocol).pattern; }
    const std::string& username() const { return component(ComponentId::Username).pattern; }
    const std::string& password() const { return component(ComponentId::Password).pattern; }
    const std::string& hostname() const { return component(ComponentId::Hostname).pattern; }
    const std::string& port() const { return component(ComponentId::Port).pattern; }
    const std::string& pathname() const { return component(ComponentId::Pathname).pattern; }
    const std::string& search() const { return component(ComponentId::Search).pattern; }
    const std::string& hash() const { return component(ComponentId::Hash).pattern; }
    bool has_regexp_groups() const;

    // test()/exec(): an error only where JavaScript throws (a dictionary together with a
    // base URL); input that does not parse simply does not match.
    Result<bool> test(const UrlPatternInput& input,
                      std::optional<std::string_view> base_url = std::nullopt) const;
    Result<std::optional<UrlPatternResult>>
    exec(const UrlPatternInput& input, std::optional<std::string_view> base_url = std::nullopt) const;

    // Matching an already parsed URL.
    bool test(const Url& url) const;
    std::optional<UrlPatternResult> exec(const Url& url) const;

  private:
    enum class MatchKind : uint8_t { Regexp, Everything, Exact };

    struct Component {
        std::string pattern;
        RegExp regexp;
        std::vector<std::string> group_names;
        bool has_regexp_groups = false;
        MatchKind kind = MatchKind::Regexp;
        std::string exact; // for MatchKind::Exact
    };

    using Inputs = std::array<std::string_view, 8>;

    explicit UrlPattern(std::vector<Component> components) : m_components(std::move(components)) {}

    const Component& component(ComponentId id) const { return m_components[static_cast<size_t>(id)]; }
    static Result<Component> compile_component(std::string_view input,
                                               Result<std::string> (*encode)(std::string_view),
                                               bool hostname_options, bool pathname_options,
                                               bool ignore_case);
    static bool component_matches(const Component& component, std::string_view input,
                                  UrlPatternComponentResult* result);
    bool match_inputs(const Inputs& inputs, UrlPatternResult* result) const;
    static bool protocol_matches_special_scheme(const Component& protocol);

    friend class ConstructorStringParser;

    std::vector<Component> m_components;
};

} // namespace orvane::url

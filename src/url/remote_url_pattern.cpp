/*
 * Splits the pattern text into components, refuses it when no protocol came out, fills the blank
 * ones with wildcards and only then compiles; the widening has to come first, because compiling
 * fixes what each component accepts.
 */
#include "url/remote_url_pattern.h"

#include "url/pattern_parser.h"

namespace orvane::url {

Result<RemoteUrlPattern> RemoteUrlPattern::parse(std::string_view text) {
    UrlPatternInit init = TRY(UrlPattern::parse_constructor_string(text));
    if (!init.protocol)
        return detail::type_error("URL pattern '" + std::string(text) + "' has no protocol");
    if (!init.search || init.search->empty())
        init.search = "*";
    if (!init.hash || init.hash->empty())
        init.hash = "*";
    if (!init.pathname || init.pathname->empty() || *init.pathname == "/")
        init.pathname = "*";
    UrlPattern pattern = TRY(UrlPattern::create(init));
    return RemoteUrlPattern(std::string(text), std::move(pattern));
}

} // namespace orvane::url

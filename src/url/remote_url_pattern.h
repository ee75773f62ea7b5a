#pragma once

// The URL pattern of a remote grant: built once from its text, matched against the URL
// of every remote call.
//
// The text is parsed as a URLPattern constructor string. A search or hash that is
// missing or empty becomes "*", and so does a pathname that is missing, empty or
// exactly "/": "https://app.orvane.com/" therefore matches every page of that origin,
// while "http://localhost:3000/*" still pins scheme, host and port. Immutable; safe to
// share between threads.

#include "support/error.h"
#include "url/url.h"
#include "url/url_pattern.h"

#include <string>
#include <string_view>

namespace orvane::url {

class RemoteUrlPattern {
  public:
    // Fails (a URLPattern TypeError) when the text is not an absolute constructor string
    // or one of its components does not compile.
    static Result<RemoteUrlPattern> parse(std::string_view text);

    // The text as written, for display.
    const std::string& text() const { return m_text; }
    const UrlPattern& pattern() const { return m_pattern; }

    bool matches(const Url& url) const { return m_pattern.test(url); }

  private:
    RemoteUrlPattern(std::string text, UrlPattern pattern)
        : m_text(std::move(text)), m_pattern(std::move(pattern)) {}

    std::string m_text;
    UrlPattern m_pattern;
};

} // namespace orvane::url

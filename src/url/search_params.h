#pragma once

// application/x-www-form-urlencoded parsing and serialization, and a small
// URLSearchParams-like list of name/value pairs over a URL's query. Value types.

#include "url/url.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::url {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Splits on "&", drops empty pieces, splits each on the first "=", turns "+" into a
// space and percent-decodes; ill-formed UTF-8 after decoding becomes U+FFFD.
QueryPairs parse_form_urlencoded(std::string_view input);

// Names and values encoded with the form-urlencoded set, spaces as "+".
std::string serialize_form_urlencoded(const QueryPairs& pairs);

class SearchParams {
  public:
    SearchParams() = default;
    // A leading "?" is ignored.
    explicit SearchParams(std::string_view query);
    static SearchParams from_url(const Url& url);

    const QueryPairs& pairs() const { return m_pairs; }
    size_t size() const { return m_pairs.size(); }

    // The first value for `name`, or none.
    std::optional<std::string> get(std::string_view name) const;
    std::vector<std::string> get_all(std::string_view name) const;
    bool has(std::string_view name) const;

    void append(std::string_view name, std::string_view value);
    // Replaces the first pair named `name` and removes the others, or appends.
    void set(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    // Stable sort by name in UTF-16 code unit order, as URLSearchParams sorts.
    void sort();

    std::string to_string() const { return serialize_form_urlencoded(m_pairs); }

  private:
    QueryPairs m_pairs;
};

} // namespace orvane::url

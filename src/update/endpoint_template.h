#pragma once

// Filling an endpoint's URL template: "{{current_version}}", "{{target}}", "{{arch}}" and
// "{{bundle_type}}", in their percent-encoded spelling (as a URL parser leaves them in a
// path) and their plain one (as in a query). Pure and thread-safe.

#include <string>
#include <string_view>

namespace orvane::update {

struct TemplateValues {
    std::string current_version; // as text; encoded by `expand_endpoint`
    std::string target;
    std::string arch;
    std::string bundle_type;
};

// Bytes 0x00–0x1F, 0x7F, "+" and 0x80–0xFF become "%XX" (upper-case hex).
std::string encode_version(std::string_view version);

// Replaces every placeholder, the encoded spellings first, each in the order above.
std::string expand_endpoint(std::string_view serialized_url, const TemplateValues& values);

} // namespace orvane::update

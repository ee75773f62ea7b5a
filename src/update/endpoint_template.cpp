/*
 * Fills a URL's placeholders by plain text substitution; only the version is percent-encoded on
 * the way in, the other three values are inserted exactly as given.
 */
#include "update/endpoint_template.h"

namespace orvane::update {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a value containing its own placeholder is not
    // expanded again and the loop ends.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

std::string encode_version(std::string_view version) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : version) {
        auto byte = static_cast<unsigned char>(c);
        // "+" is encoded because query parsers commonly read it as a space: 1.2.0+5 becomes
        // 1.2.0%2B5.
        if (byte <= 0x1F || byte >= 0x7F || c == '+') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string expand_endpoint(std::string_view serialized_url, const TemplateValues& values) {
    const std::string version = encode_version(values.current_version);
    std::string url(serialized_url);
    replace_all(url, "%7B%7Bcurrent_version%7D%7D", version);
    replace_all(url, "%7B%7Btarget%7D%7D", values.target);
    replace_all(url, "%7B%7Barch%7D%7D", values.arch);
    replace_all(url, "%7B%7Bbundle_type%7D%7D", values.bundle_type);
    replace_all(url, "{{current_version}}", version);
    replace_all(url, "{{target}}", values.target);
    replace_all(url, "{{arch}}", values.arch);
    replace_all(url, "{{bundle_type}}", values.bundle_type);
    return url;
}

} // namespace orvane::update

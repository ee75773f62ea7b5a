/*
 * Builds the updater's error values with their run-time details filled in, and checks a header's
 * name and value before a request may carry it.
 */
#include "update/updater_errors.h"

#include "support/http_text.h"

namespace orvane::update {

Error platform_missing(std::string_view key) {
    return Error("the platform `" + std::string(key) + "` was not found in the response `platforms` object");
}

Error fallback_platforms_missing(const std::vector<std::string>& keys) {
    std::string list = "[";
    // Quotes each key and puts a comma before all but the first; no keys give `[]`.
    for (size_t i = 0; i < keys.size(); ++i)
        list += (i ? ", \"" : "\"") + keys[i] + "\"";
    list += "]";
    return Error("None of the fallback platforms `" + list +
                 "` were found in the response `platforms` object");
}

Error download_failed(long status) {
    return Error("`Download request failed with status: " + std::to_string(status) + " " +
                 http::reason_phrase(status) + "`");
}

Result<http::Header> check_header(std::string name, std::string value) {
    if (!is_http_token(name))
        return make_error(kInvalidHeaderName);
    for (char c : value) {
        // Where char is signed, bytes from 0x80 up are negative and would fail the `>= 0x20` test
        // without the cast. CR and LF fail it, so a value cannot start a new header line.
        auto byte = static_cast<unsigned char>(c);
        if (!(byte == '\t' || (byte >= 0x20 && byte != 0x7F)))
            return make_error(kInvalidHeaderValue);
    }
    return http::Header{std::move(name), std::move(value)};
}

} // namespace orvane::update

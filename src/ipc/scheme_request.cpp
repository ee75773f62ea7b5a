#include "ipc/scheme_request.h"

#include "ipc/media_type.h"
#include "support/fast_json.h"
#include "support/http_text.h"
#include "url/percent_encode.h"

#include <charconv>

namespace orvane::ipc {

using nlohmann::json;
namespace pf = platform;

namespace {

// The texts of a missing or non-text header are made only when the call fails: every
// call reads four of these headers.
Result<std::string> text_header(const pf::SchemeRequest& r, std::string_view name, std::string_view label) {
    auto value = r.header(name);
    if (!value)
        return make_error("missing " + std::string(name) + " header");
    if (!header_value_is_text(*value))
        return make_error(std::string(label) + " header value must be a string");
    return std::move(*value);
}

Result<uint32_t> callback_header(const pf::SchemeRequest& r, std::string_view name, std::string_view label) {
    auto text = TRY(text_header(r, name, label));
    auto id = parse_callback_id(text);
    if (!id)
        return make_error(std::string(label) + " header value must be a numeric string");
    return *id;
}

// A page's calls all carry its one origin: the last one read is kept, per thread.
std::optional<url::Url> parse_origin(const std::string& text) {
    thread_local std::string last_text;
    thread_local std::optional<url::Url> last;
    if (!last || text != last_text) {
        auto parsed = url::Url::parse(text);
        if (!parsed)
            return std::nullopt;
        last = std::move(*parsed);
        last_text = text;
    }
    return last;
}

} // namespace

std::optional<uint32_t> parse_callback_id(std::string_view text) {
    // std::from_chars does not accept a plus sign, so one is dropped here: "+7" gives 7, while "+"
    // and "++7" give none.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters, as in "12a"; ec reports values above 4294967295
    // and text that does not start with a digit.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

Result<CallRequest> parse_scheme_request(pf::SchemeRequest request) {
    // 1. The command: the path without its first character, percent-decoded.
    std::string_view target = request.url;
    if (auto scheme_end = target.find("://"); scheme_end != std::string_view::npos) {
        target.remove_prefix(scheme_end + 3);
        auto slash = target.find('/');
        target = slash == std::string_view::npos ? std::string_view() : target.substr(slash);
    }
    target = target.substr(0, target.find_first_of("?#"));
    std::string cmd = url::to_valid_utf8(url::percent_decode(target.empty() ? target : target.substr(1)));

    // 2. Content type: what the body is.
    enum class BodyKind { Raw, Json, Other };
    BodyKind kind = BodyKind::Raw;
    std::string content_type;
    if (auto value = request.header("Content-Type"); value && header_value_is_text(*value)) {
        auto media = parse_media_type(*value);
        if (!media)
            return make_error("unknown content type");
        if (media->has_parameters)
            kind = BodyKind::Other;
        else if (media->essence == "application/json")
            kind = BodyKind::Json;
        else if (media->essence != "application/octet-stream")
            kind = BodyKind::Other;
        content_type = std::move(*value);
    }

    // 3.-6. Key, origin and the two callback ids, in this order.
    auto key = TRY(text_header(request, "Vossa-Invoke-Key", "Vossa invoke key"));
    auto origin_text = TRY(text_header(request, "Origin", "Origin"));
    auto origin = parse_origin(origin_text);
    if (!origin)
        return make_error("Origin header is not a valid URL");
    auto callback = TRY(callback_header(request, "Vossa-Callback", "Vossa callback"));
    auto error = TRY(callback_header(request, "Vossa-Error", "Vossa error"));

    // 7. Body by content type; parameters make it another media type.
    CallBody body;
    std::vector<std::string> repeated_keys;
    if (kind == BodyKind::Raw) {
        body = RawBytes{std::move(request.body)};
    } else if (kind == BodyKind::Json) {
        if (request.body.empty()) {
            body = json::object();
        } else {
            try {
                body = parse_json(request.body, &repeated_keys);
            } catch (const json::exception& e) { // also out_of_range: a number like 1e400
                return make_error(e.what());
            }
        }
    } else {
        return make_error("content type " + content_type + " is not implemented");
    }
    return CallRequest{std::move(cmd),  callback,
                       error,           std::move(*origin),
                       std::move(body), std::move(request.headers),
                       std::move(key),  std::move(repeated_keys)};
}

} // namespace orvane::ipc

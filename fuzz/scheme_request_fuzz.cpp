// A page call on the "ipc" scheme as the web view hands it over: method, URL, headers
// and body all come from the page. Input: a line with the URL, header lines
// "Name: value" up to an empty line, then the body. Reading must answer with a value or
// an error text; what it reads must be what was sent.

#include "fuzz_input.h"
#include "ipc/scheme_request.h"

#include <nlohmann/json.hpp>
#include <string>

namespace {

using namespace orvane;
constexpr const char* kTarget = "scheme_request_fuzz";

platform::SchemeRequest request_from(std::string_view rest) {
    platform::SchemeRequest request{"ipc", "POST", std::string(fuzz::take_line(rest)), {}, {}};
    while (!rest.empty()) {
        const std::string_view line = fuzz::take_line(rest);
        if (line.empty())
            break;
        const size_t colon = line.find(':');
        std::string_view value =
            colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        if (value.starts_with(' '))
            value.remove_prefix(1);
        request.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    }
    request.body = std::string(rest);
    return request;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto request = request_from(fuzz::as_text(data, size));
    const auto call = ipc::parse_scheme_request(request);
    if (!call) {
        if (call.error().message.empty())
            fuzz::fail(kTarget, "an error without a text");
        return 0;
    }
    if (call->headers != request.headers)
        fuzz::fail(kTarget, "headers changed");
    if (!call->url)
        fuzz::fail(kTarget, "accepted without an origin");
    if (ipc::parse_callback_id(std::to_string(call->callback)) != call->callback ||
        ipc::parse_callback_id(std::to_string(call->error)) != call->error)
        fuzz::fail(kTarget, "a callback id does not read back");
    if (const auto* body = std::get_if<nlohmann::json>(&call->body)) {
        // The quick reader and the general parser must agree on every body.
        if (!request.body.empty() && *body != nlohmann::json::parse(request.body, nullptr, false))
            fuzz::fail(kTarget, "the body differs from the general parser's", request.body);
    } else if (std::get<ipc::RawBytes>(call->body).bytes != request.body) {
        fuzz::fail(kTarget, "raw bytes changed");
    }
    // The command is UTF-8 text (it becomes a JSON string in the answer).
    (void)nlohmann::json(call->cmd).dump();
    return 0;
}

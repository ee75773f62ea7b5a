#pragma once

// The two wire paths of a page call: the "ipc" custom scheme (request in, HTTP-like
// response out) and the "ipc" script message (JSON text in, an evaluated `runCallback`
// out). Both turn the call into a CallRequest and hand it to `dispatch_call`.
// Main thread (the web view delivers requests there); responders run on any thread.

#include "ipc/call.h"
#include "platform/platform.h"

#include <string>
#include <string_view>

namespace orvane::ipc {

// Parses a POST on the scheme; fails with the first problem's message.
Result<CallRequest> parse_scheme_request(platform::SchemeRequest request);

// Handles one request on the "ipc" scheme.
void handle_ipc_scheme(const WebviewRef& webview, platform::SchemeRequest request,
                       platform::SchemeResponder respond);

// Parses a posted message (object or six-element array); fails with the parser's text.
struct ParsedMessage {
    std::string cmd;
    uint32_t callback = 0;
    uint32_t error = 0;
    nlohmann::json payload;
    std::vector<platform::Header> headers;
    bool custom_protocol_ipc_blocked = false;
    std::string invoke_key;
};
Result<ParsedMessage> parse_ipc_message(std::string_view text);

// Handles one message posted to the "ipc" script message handler from `origin_url`.
void handle_ipc_message(const WebviewRef& webview, std::string body, std::string origin_url);

// "window.__VOSSA_INTERNALS__.runCallback(<id>, <value>)"; fails when `json_text` is not
// a JSON document. Large arrays and objects go as JSON.parse('…') literals.
Result<std::string> format_callback(uint32_t id, std::string_view json_text);

// The script that answers a call on the message path.
std::string answer_script(const CallResponse& response, uint32_t callback, uint32_t error);

// The HTTP-like response for an answer on the scheme path.
platform::SchemeResponse scheme_response(CallResponse response);

// Decimal unsigned 32-bit number with an optional leading "+".
std::optional<uint32_t> parse_callback_id(std::string_view text);

} // namespace orvane::ipc

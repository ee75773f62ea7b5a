/*
 * Answers requests on the custom scheme. OPTIONS gets a preflight reply, methods other than POST
 * get 405, an unknown web view or a request that does not parse gets 500, and a valid call goes to
 * dispatch_call with a responder that converts the answer through scheme_response. Each of these
 * replies passes through add_cors, without which a page on another origin could not read it.
 */
#include "ipc/scheme_transport.h"

#include "ipc/dispatch.h"
#include "ipc/scheme_request.h"
#include "manager/window_manager.h"

namespace orvane::ipc {

using nlohmann::json;
namespace pf = platform;

namespace {

void add_cors(pf::SchemeResponse& response) {
    response.headers.push_back({"Access-Control-Allow-Origin", "*"});
    // Browsers hide custom headers from cross-origin scripts unless they are listed here.
    response.headers.push_back({"Access-Control-Expose-Headers", "Vossa-Response"});
}

pf::SchemeResponse plain(uint16_t status, std::string body) {
    pf::SchemeResponse r;
    r.status = status;
    r.headers.push_back({"Content-Type", "text/plain"});
    r.body = std::move(body);
    return r;
}

} // namespace

// A command's error also has status 200; the Vossa-Response header, "ok" or "error", tells the two
// apart.
pf::SchemeResponse scheme_response(CallResponse response) {
    pf::SchemeResponse r;
    r.status = 200;
    if (auto* ok = std::get_if<CallOk>(&response)) {
        r.headers.push_back({"Vossa-Response", "ok"});
        if (auto* text = std::get_if<JsonText>(&ok->body)) {
            r.headers.push_back({"Content-Type", "application/json"});
            r.body = std::move(text->text);
        } else {
            r.headers.push_back({"Content-Type", "application/octet-stream"});
            r.body = std::move(std::get<RawBytes>(ok->body).bytes);
        }
    } else {
        r.headers.push_back({"Vossa-Response", "error"});
        r.headers.push_back({"Content-Type", "application/json"});
        r.body = std::get<CallErr>(response).error.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return r;
}

void handle_ipc_scheme(const WebviewRef& webview, pf::SchemeRequest request, pf::SchemeResponder respond) {
    // Holds respond by reference, so it may be used only until respond is moved into the responder
    // below.
    auto send = [&respond](pf::SchemeResponse r) {
        add_cors(r);
        respond(std::move(r));
    };
    if (request.method == "OPTIONS") {
        pf::SchemeResponse r;
        r.headers.push_back({"Access-Control-Allow-Headers", "*"});
        return send(std::move(r));
    }
    if (request.method != "POST")
        return send(plain(405, "only POST and OPTIONS are allowed"));
    if (!webview_table(webview.app).contains(webview.label))
        return send(plain(500, "failed to acquire webview reference"));
    auto call = parse_scheme_request(std::move(request));
    if (!call)
        return send(plain(500, call.error().message));

    // Owns respond from here on, because the answer may come after this function has returned.
    CallResponder responder = [respond = std::move(respond)](const WebviewRef&, const std::string&,
                                                             CallResponse response, uint32_t, uint32_t) {
        auto r = scheme_response(std::move(response));
        add_cors(r);
        respond(std::move(r));
    };
    dispatch_call(webview, std::move(*call), std::move(responder));
}

} // namespace orvane::ipc

#pragma once

// The "ipc" custom scheme: a page call comes in as a POST and its answer goes back as an
// HTTP-like response with CORS headers. Main thread (the web view delivers requests
// there); the responder may run on any thread.

#include "ipc/call.h"
#include "platform/platform.h"

namespace orvane::ipc {

// Handles one request on the "ipc" scheme.
void handle_ipc_scheme(const WebviewRef& webview, platform::SchemeRequest request,
                       platform::SchemeResponder respond);

// The HTTP-like response for an answer on the scheme path.
platform::SchemeResponse scheme_response(CallResponse response);

} // namespace orvane::ipc

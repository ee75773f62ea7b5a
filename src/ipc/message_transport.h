#pragma once

// The "ipc" script message: a page call comes in as JSON text from `postMessage`, and its
// answer goes back as an evaluated `runCallback` script. Main thread (the web view
// delivers messages there); the responder may run on any thread.

#include "ipc/call.h"

#include <string>

namespace orvane::ipc {

// Handles one message posted to the "ipc" script message handler from `origin_url`.
void handle_ipc_message(const WebviewRef& webview, std::string body, std::string origin_url);

} // namespace orvane::ipc

#pragma once

// Answers to custom-scheme requests. WebKit's request objects belong to the main thread,
// while the shell may answer from any thread: an answer given elsewhere is carried to the
// main thread through the main queue.

#include "platform/gtk/main_queue.h"
#include "platform/platform.h"

#include <webkit2/webkit2.h>

#include <memory>

namespace orvane::platform::gtk {

// Main thread. Fails `request` now; `message` is the load error the page sees.
void fail_scheme_request(WebKitURISchemeRequest* request, const char* message);

// Main thread. A responder for `request`, holding a reference to it. The responder may be
// called from any thread; the first answer counts and later ones are ignored. When its last
// copy is destroyed unanswered, the request fails. WebKit hears either on the main thread.
SchemeResponder make_scheme_responder(std::shared_ptr<MainQueue> queue, WebKitURISchemeRequest* request);

} // namespace orvane::platform::gtk

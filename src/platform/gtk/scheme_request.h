#pragma once

// Reads a WebKit custom-scheme request into the shell's own SchemeRequest. Main thread
// only, like the request object.

#include "platform/platform.h"

#include <webkit2/webkit2.h>

namespace orvane::platform::gtk {

// The request's scheme, method (GET when WebKit names none), URL, headers and whole body.
// Fails with GLib's message when the body cannot be read; `request` stays unanswered
// either way.
Result<SchemeRequest> read_scheme_request(WebKitURISchemeRequest* request);

} // namespace orvane::platform::gtk

/*
 * Copies a WebKit scheme request into a SchemeRequest, reading the body last because it is the one
 * step here that returns early on failure.
 */
#include "platform/gtk/scheme_request.h"

#include "platform/gtk/conversions.h"
#include "platform/gtk/gobject_ptr.h"

namespace orvane::platform::gtk {

Result<SchemeRequest> read_scheme_request(WebKitURISchemeRequest* request) {
    SchemeRequest incoming;
    incoming.scheme = to_string(webkit_uri_scheme_request_get_scheme(request));
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    incoming.method = method ? method : "GET";
    incoming.url = to_string(webkit_uri_scheme_request_get_uri(request));
    incoming.headers = headers_from_soup(webkit_uri_scheme_request_get_http_headers(request));
    // The body getter hands over a reference, unlike the getters above, so the stream is adopted
    // and released even when TRY leaves early.
    auto body_stream = adopt_object(webkit_uri_scheme_request_get_http_body(request));
    incoming.body = TRY(read_all(body_stream.get()));
    return incoming;
}

} // namespace orvane::platform::gtk

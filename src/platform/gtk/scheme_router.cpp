/*
 * Registers one C callback per context and scheme, and uses the registry to turn the native view
 * behind a request into the object that handles it.
 */
#include "platform/gtk/scheme_router.h"

#include "platform/gtk/gtk_webview.h"
#include "platform/gtk/guard.h"
#include "platform/gtk/scheme_responder.h"

namespace orvane::platform::gtk {

namespace {

void on_uri_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& registry = *static_cast<std::shared_ptr<WebViewRegistry>*>(data);
    guard("a custom scheme request", [&] {
        // The lookup happens per request, so a view that has removed itself yields null and its
        // request is failed rather than left pending.
        GtkWebViewImpl* view = registry->find(webkit_uri_scheme_request_get_web_view(request));
        if (!view) {
            fail_scheme_request(request, "no web view serves this scheme");
            return;
        }
        view->handle_scheme_request(request);
    });
}

} // namespace

void route_scheme_requests(WebKitWebContext* context, const std::string& scheme,
                           std::shared_ptr<WebViewRegistry> registry) {
    // The callback gets a heap-allocated shared_ptr, which keeps the registry alive until WebKit
    // runs the destroy function. The casts in both callbacks must match this exact type.
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(), &on_uri_scheme_request,
        new std::shared_ptr<WebViewRegistry>(std::move(registry)),
        +[](gpointer data) { delete static_cast<std::shared_ptr<WebViewRegistry>*>(data); });
}

} // namespace orvane::platform::gtk

#pragma once

// WebKit takes one handler per web context for each custom scheme, not one per web view.
// The router finds the web view that made a request and hands the request to it.
// Main thread only.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace orvane::platform::gtk {

class GtkWebViewImpl;

// Native web view to the backend's object. A web view adds itself once its widget exists
// and removes itself before the widget goes; the registry owns neither.
class WebViewRegistry {
  public:
    void add(WebKitWebView* native, GtkWebViewImpl* view) { m_views[native] = view; }
    void remove(WebKitWebView* native) { m_views.erase(native); }
    GtkWebViewImpl* find(WebKitWebView* native) const {
        auto it = m_views.find(native);
        return it == m_views.end() ? nullptr : it->second;
    }

  private:
    std::unordered_map<WebKitWebView*, GtkWebViewImpl*> m_views;
};

// Sends every request for `scheme` made in `context` to the registered web view that made
// it; a request from a view the registry does not know fails. `context` keeps a share of
// `registry` for as long as it lives. Once per context and scheme: WebKit takes no second
// handler for a scheme.
void route_scheme_requests(WebKitWebContext* context, const std::string& scheme,
                           std::shared_ptr<WebViewRegistry> registry);

} // namespace orvane::platform::gtk

#include "platform/gtk/web_context_pool.h"

#include "platform/gtk/scheme_router.h"

namespace orvane::platform::gtk {

void WebContext::ensure_scheme(const std::string& scheme) {
    if (!m_schemes.insert(scheme).second)
        return;
    route_scheme_requests(m_context.get(), scheme, m_registry);
    // Secure, so an https page may call it without mixed-content blocking; CORS-enabled,
    // so pages of other origins may fetch it (the responder sends the CORS headers).
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

Result<std::shared_ptr<WebContext>> WebContextPool::context_for(const WebViewAttributes& attributes) {
    Key key{attributes.incognito,
            attributes.incognito ? std::string() : attributes.data_directory.value_or(""),
            attributes.proxy_url.value_or("")};
    if (auto it = m_contexts.find(key); it != m_contexts.end())
        return it->second;

    GObjectPtr<WebKitWebContext> context;
    if (key.incognito) {
        context = adopt_object(webkit_web_context_new_ephemeral());
    } else if (!key.data_directory.empty()) {
        GCharPtr cache(g_build_filename(key.data_directory.c_str(), "cache", nullptr));
        auto data_manager = adopt_object(webkit_website_data_manager_new(
            "base-data-directory", key.data_directory.c_str(), "base-cache-directory", cache.get(), nullptr));
        context = adopt_object(webkit_web_context_new_with_website_data_manager(data_manager.get()));
    } else {
        context = adopt_object(webkit_web_context_new());
    }
    if (!context)
        return make_error("failed to create the web view's data store");

    if (!key.proxy_url.empty()) {
        WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(key.proxy_url.c_str(), nullptr);
        webkit_website_data_manager_set_network_proxy_settings(
            webkit_web_context_get_website_data_manager(context.get()), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
            proxy);
        webkit_network_proxy_settings_free(proxy);
    }
    auto shared = std::make_shared<WebContext>(std::move(context), m_registry);
    m_contexts.emplace(std::move(key), shared);
    return shared;
}

} // namespace orvane::platform::gtk

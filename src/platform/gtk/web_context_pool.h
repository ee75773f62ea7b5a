#pragma once

// The web contexts (data stores, each with its network process) that web views share.
// Main thread only.

#include "platform/gtk/gobject_ptr.h"
#include "platform/platform.h"

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orvane::platform::gtk {

class WebViewRegistry;

// One WebKitWebContext and the custom schemes registered on it. WebKit registers schemes
// per context, once each. Owns its reference to the context; the web views made in it
// share the WebContext.
class WebContext {
  public:
    WebContext(GObjectPtr<WebKitWebContext> context, std::shared_ptr<WebViewRegistry> registry)
        : m_context(std::move(context)), m_registry(std::move(registry)) {}
    WebKitWebContext* native() const { return m_context.get(); }
    // Routes `scheme` to the web views of this context, unless it already is. Its requests
    // are treated as secure and may be fetched from other origins.
    void ensure_scheme(const std::string& scheme);

  private:
    GObjectPtr<WebKitWebContext> m_context;
    std::shared_ptr<WebViewRegistry> m_registry;
    std::set<std::string> m_schemes;
};

// Contexts by what makes a data store distinct: incognito, data directory (a data store
// identifier names one under the user's data directory), proxy. A context, once made, is
// kept while its data store exists, so later web views with the same attributes share
// its cookies and storage.
class WebContextPool {
  public:
    explicit WebContextPool(std::shared_ptr<WebViewRegistry> registry) : m_registry(std::move(registry)) {}
    // The context for `attributes`, made on first use. Fails when WebKit makes none.
    Result<std::shared_ptr<WebContext>> context_for(const WebViewAttributes& attributes);

    // The identifiers that have a data store on disk.
    std::vector<DataStoreId> data_store_identifiers() const;
    // Deletes the store's directory and forgets its contexts; fails while a web view uses it.
    Result<void> remove_data_store(const DataStoreId& id);

  private:
    struct Key {
        bool incognito = false;
        std::string data_directory;
        std::string proxy_url;
        auto operator<=>(const Key&) const = default;
    };
    std::shared_ptr<WebViewRegistry> m_registry;
    std::map<Key, std::shared_ptr<WebContext>> m_contexts;
};

} // namespace orvane::platform::gtk

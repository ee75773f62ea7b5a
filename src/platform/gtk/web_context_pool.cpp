/*
 * Hands out WebKit contexts, shared between web views whose incognito flag, data directory and
 * proxy all match, and manages the on-disk stores named by identifiers. A lookup reduces the
 * attributes to a key, and a context is built only when the pool has none for that key. The pool
 * keeps its own reference, so a context outlives its views until its store is removed. Store
 * directories are named by UUID text, which is parsed back to list them, so writer and parser must
 * agree on the form.
 */
#include "platform/gtk/web_context_pool.h"

#include "platform/gtk/scheme_router.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace orvane::platform::gtk {

void WebContext::ensure_scheme(const std::string& scheme) {
    // WebKit accepts one handler per scheme in a context, so the set turns repeated calls from
    // views sharing this context into no-ops.
    if (!m_schemes.insert(scheme).second)
        return;
    route_scheme_requests(m_context.get(), scheme, m_registry);
    // Secure, so an https page may call it without mixed-content blocking; CORS-enabled,
    // so pages of other origins may fetch it (the responder sends the CORS headers).
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

namespace {

// Where the stores named by identifiers live: beside the default store WebKit keeps for
// this program, one directory each, named by the identifier as a UUID.
std::filesystem::path data_store_root() {
    const char* program = g_get_prgname();
    return std::filesystem::path(g_get_user_data_dir()) / (program ? program : "orvane") / "data-stores";
}

// Two lowercase digits per byte, with hyphens before bytes 4, 6, 8 and 10: 16 bytes give 32 digits
// and 4 hyphens, 36 characters. A byte of 0xa7 is written as "a7".
std::string uuid_text(const DataStoreId& id) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < id.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += kHex[id[i] >> 4];
        out += kHex[id[i] & 0xf];
    }
    return out;
}

// Uppercase digits give -1 like any other foreign character, which makes the parser reject the
// whole name.
int lower_hex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Only the form `uuid_text` writes, so each store has one name.
std::optional<DataStoreId> parse_uuid(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    DataStoreId id{};
    size_t byte = 0;
    for (size_t i = 0; i < text.size();) {
        // These are the hyphen offsets in the text: 8 follows 4 bytes, 13 follows 6 bytes and one
        // hyphen, and so on. The digit runs between them have even lengths, so reading a pair at i
        // and i + 1 never crosses a hyphen or the end.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i++] != '-')
                return std::nullopt;
            continue;
        }
        int high = lower_hex(text[i]);
        int low = lower_hex(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "a7", high is 10 and low is 7, giving 10 * 16 + 7 = 167, or 0xa7.
        id[byte++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    return id;
}

// Incognito wins over an identifier, and an identifier over an explicit directory. An empty result
// means either an ephemeral or the default store; the incognito flag in the key tells them apart.
std::string data_directory_for(const WebViewAttributes& attributes) {
    if (attributes.incognito)
        return {};
    if (attributes.data_store_identifier)
        return (data_store_root() / uuid_text(*attributes.data_store_identifier)).string();
    return attributes.data_directory.value_or("");
}

} // namespace

std::vector<DataStoreId> WebContextPool::data_store_identifiers() const {
    std::vector<DataStoreId> ids;
    std::error_code ec;
    // With the error code overload, a root that does not exist yet gives an empty range, hence an
    // empty list.
    for (const auto& entry : std::filesystem::directory_iterator(data_store_root(), ec)) {
        if (!entry.is_directory(ec))
            continue;
        if (auto id = parse_uuid(entry.path().filename().string()))
            ids.push_back(*id);
    }
    return ids;
}

Result<void> WebContextPool::remove_data_store(const DataStoreId& id) {
    const std::string directory = (data_store_root() / uuid_text(id)).string();
    // Contexts with different proxies can share one directory, so all entries are checked before
    // any is erased; a refusal leaves the pool unchanged.
    for (const auto& [key, context] : m_contexts) {
        // The pool holds one reference; any other is a live web view's.
        if (key.data_directory == directory && context.use_count() > 1)
            return make_error("the data store is in use by a web view");
    }
    // The pool's contexts for this directory go before its files do, and a later request for the
    // same identifier builds a new context.
    std::erase_if(m_contexts, [&](const auto& entry) { return entry.first.data_directory == directory; });
    std::error_code ec;
    std::filesystem::remove_all(directory, ec);
    if (ec)
        return make_error("failed to remove the data store: " + ec.message());
    return {};
}

Result<std::shared_ptr<WebContext>> WebContextPool::context_for(const WebViewAttributes& attributes) {
    // The proxy is part of the key because it is set on the whole context: two views with the same
    // store but different proxies must not share one.
    Key key{attributes.incognito, data_directory_for(attributes), attributes.proxy_url.value_or("")};
    if (auto it = m_contexts.find(key); it != m_contexts.end())
        return it->second;

    GObjectPtr<WebKitWebContext> context;
    if (key.incognito) {
        context = adopt_object(webkit_web_context_new_ephemeral());
    } else if (!key.data_directory.empty()) {
        // The cache sits inside the data directory, so removing a store by its directory takes the
        // cache too.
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
    // The key is moved from here, so its fields must be read before this point.
    m_contexts.emplace(std::move(key), shared);
    return shared;
}

} // namespace orvane::platform::gtk

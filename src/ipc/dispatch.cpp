/*
 * Takes a page's call from a transport to the handler that answers it. install_bridge puts the
 * Bridge into managed state and sets the two transport handlers; dispatch_call reads that Bridge
 * to judge the page's origin and collect its grants, then passes an Invoke to the application
 * handler or to the plugin named in the command. The key check stands before the Resolver is
 * built, so a call that fails it never reaches the authority or a handler.
 */
#include "ipc/dispatch.h"

#include "app/app_state.h"
#include "ipc/message_transport.h"
#include "ipc/scheme_transport.h"
#include "ipc/scopes.h"
#include "manager/window_manager.h"
#include "support/fatal.h"
#include "support/log_text.h"

namespace orvane::ipc {

namespace {

constexpr std::string_view kChannelFetch = "plugin:__VOSSA_CHANNEL__|fetch";
// Enough to tell a stale key (20 characters) from garbage.
constexpr size_t kLoggedKeyBytes = 64;

// Per-app bridge state, kept as managed state.
struct Bridge {
    std::shared_ptr<const CommandAuthority> authority;
    AppCommandHandler app_handler;
    // The app's own origin, parsed once: every call's origin is compared with it.
    std::optional<url::Url> base_url;
};

bool is_local_url(const std::optional<url::Url>& base, const url::Url& u) {
    if (u.scheme() == "vossa" && u.hostname_view() == "localhost")
        return true;
    if (base && base->scheme() == u.scheme() && base->hostname_view() == u.hostname_view() &&
        base->port_view() == u.port_view())
        return true;
    return u.scheme() == "vossa" || u.scheme() == "ipc";
}

std::optional<url::Url> parsed_base_url(const AppHandle& app) {
    auto base = url::Url::parse(app.config().base_url());
    // A base URL that does not parse yields none, which leaves only the custom schemes counting as
    // local.
    return base ? std::optional(std::move(*base)) : std::nullopt;
}

} // namespace

bool keys_equal(std::string_view expected, std::string_view received) {
    // Runs over the whole expected key whatever the received one holds, so the time
    // taken says nothing about how much of a guess was right.
    unsigned char diff = expected.size() == received.size() ? 0 : 1;
    // A short received key is padded with zeros, but diff already starts at 1 when the lengths
    // differ, so padding or extra characters cannot produce a match.
    for (size_t i = 0; i < expected.size(); ++i) {
        unsigned char r = i < received.size() ? static_cast<unsigned char>(received[i]) : 0;
        diff |= static_cast<unsigned char>(expected[i]) ^ r;
    }
    return diff == 0;
}

std::optional<CommandName> split_command(std::string_view full) {
    constexpr std::string_view kPrefix = "plugin:";
    if (!full.starts_with(kPrefix))
        return std::nullopt;
    full.remove_prefix(kPrefix.size());
    auto bar = full.find('|');
    // A name without a bar, such as "plugin:fs", still counts as a plugin call, with an empty
    // command.
    if (bar == std::string_view::npos)
        return CommandName{std::string(full), ""};
    std::string_view rest = full.substr(bar + 1);
    // Text after a second bar is dropped: "plugin:fs|read|x" gives "fs" and "read".
    return CommandName{std::string(full.substr(0, bar)), std::string(rest.substr(0, rest.find('|')))};
}

bool is_local_url(const AppHandle& app, const url::Url& u) {
    return is_local_url(parsed_base_url(app), u);
}

void dispatch_call(const WebviewRef& webview, CallRequest request, CallResponder responder) {
    const AppHandle& app = webview.app;
    auto bridge = app.state<Bridge>();
    // A request without a URL is treated as remote. The Bridge's parsed base URL spares a parse on
    // each call.
    const bool local = request.url && (bridge ? is_local_url(bridge->base_url, *request.url)
                                              : is_local_url(app, *request.url));
    CallOrigin origin = local ? CallOrigin::local() : CallOrigin::remote(request.url);

    if (!keys_equal(app.invoke_key(), request.invoke_key)) {
        // The expected key is a secret: only its length is written. The received one is
        // the page's text, so it is escaped and cut short.
        write_stderr("__VOSSA_INVOKE_KEY__ expected <redacted, " + std::to_string(app.invoke_key().size()) +
                     " characters> but received " + escape_for_log(request.invoke_key, kLoggedKeyBytes) +
                     "\n");
        return;
    }

    // The responder moves into the resolver here, so every exit below either rejects through it or
    // leaves the answer to a handler that accepted the call.
    Resolver resolver(webview, request.cmd, request.callback, request.error, std::move(responder));
    std::optional<GrantList> grants;
    std::string window = webview_table(app).window_of(webview.label).value_or(webview.label);
    if (bridge && bridge->authority)
        grants = bridge->authority->resolve_access(request.cmd, window, webview.label, origin);

    auto name = split_command(request.cmd);
    // Only an application command from a local page, with no application manifest in the
    // authority, may run without a grant. A missing authority counts as having no manifest, but
    // plugin commands then still fail the check below.
    bool skip_check = !name && origin.kind == CallOrigin::Kind::Local &&
                      !(bridge && bridge->authority && bridge->authority->has_app_manifest);
    // The full command text is compared, so only the exact channel fetch is exempt; its queue
    // hands out just what was parked for the calling view.
    if (!skip_check && request.cmd != kChannelFetch && !grants)
        return resolver.reject("Command " + request.cmd + " not allowed by ACL");

    // The command text stays in the request because the rejections below still use it. Calls let
    // through without grants carry an empty list.
    Invoke invoke{webview,
                  name ? name->command : request.cmd,
                  request.cmd,
                  std::move(request.body),
                  std::move(request.headers),
                  grants.value_or(GrantList{}),
                  resolver,
                  std::move(request.repeated_keys)};
    if (!name) {
        bool handled = bridge && bridge->app_handler && bridge->app_handler(invoke);
        if (!handled)
            resolver.reject("Command " + request.cmd + " not found");
        return;
    }
    auto plugin = app.plugins().find(name->plugin);
    if (!plugin)
        return resolver.reject("plugin " + name->plugin + " not found");
    bool handled = false;
    try {
        handled = plugin->extend_api(invoke);
    } catch (const std::exception& e) {
        // A handler that throws answers with the failure instead of leaving the page waiting.
        return resolver.reject(std::string(e.what()));
    }
    // False means the plugin does not know the command and has not answered, as the channel plugin
    // does for anything but "fetch".
    if (!handled)
        resolver.reject("Command " + name->command + " not found");
}

Result<void> install_bridge(const AppHandle& app, std::shared_ptr<const CommandAuthority> authority) {
    // A failure to load the shipped authority returns here, before anything is installed in the
    // app.
    if (!authority)
        authority = TRY(shipped_authority());
    auto bridge = std::make_shared<Bridge>();
    bridge->authority = std::move(authority);
    bridge->base_url = parsed_base_url(app);
    app.manage(bridge);
    app.manage(std::make_shared<Scopes>());
    auto& state = app.internals();
    state.ipc_scheme_handler = handle_ipc_scheme;
    state.ipc_message_handler = handle_ipc_message;
    return {};
}

const CommandAuthority* authority_of(const AppHandle& app) {
    auto bridge = app.state<Bridge>();
    // The pointer is borrowed: the Bridge in managed state owns the authority, so it must not
    // outlive that.
    return bridge ? bridge->authority.get() : nullptr;
}

} // namespace orvane::ipc

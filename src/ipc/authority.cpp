/*
 * Builds lookup tables of command grants from JSON grant data and answers from them whether a page
 * may run a command. Building reads the manifests, expands the capability's permission ids, stores
 * one grant per page context for each command, and indexes the allow table last. A lookup lets a
 * matching deny grant settle the matter first; the index then only proposes positions in the allow
 * list, and each proposed grant is still checked for origin and labels. Table keys have the form
 * "plugin:<plugin>|<command>", so lookups must pass the command in that form.
 */
#include "ipc/authority.h"

#include "app/build_settings.h"
#include "support/js_literal.h"

#include <algorithm>
#include <set>

namespace orvane::embedded {
extern const std::string_view grants_json;
}

namespace orvane::ipc {

using nlohmann::json;

bool GrantContext::matches(const CallOrigin& origin) const {
    if (kind == Kind::Local)
        return origin.kind == CallOrigin::Kind::Local;
    // A page whose URL did not parse arrives as a remote origin without a URL. It fails here, so
    // no remote grant can cover it, nor can a local one.
    return origin.kind == CallOrigin::Kind::Remote && origin.url && pattern && pattern->matches(*origin.url);
}

namespace {

// An empty pattern list matches nothing, so a grant with neither windows nor web views applies
// nowhere.
bool any_matches(const std::vector<GlobPattern>& patterns, const std::string& label) {
    for (const auto& p : patterns) {
        if (p.matches(label))
            return true;
    }
    return false;
}

} // namespace

std::optional<GrantList> CommandAuthority::resolve_access(const std::string& command,
                                                          const std::string& window,
                                                          const std::string& webview,
                                                          const CallOrigin& origin) const {
    // Denies are settled before the allow table is read, so one matching deny outweighs any number
    // of allows. Only the context is compared; the label patterns a deny grant also carries play
    // no part.
    if (auto denied = deny.find(command); denied != deny.end()) {
        for (const auto& grant : denied->second) {
            if (grant->context.matches(origin))
                return std::nullopt;
        }
    }
    auto allowed = allow.find(command);
    if (allowed == allow.end())
        return std::nullopt;
    GrantList kept;
    // Positions come in ascending order, which keeps the result in table order.
    for (size_t i : candidates(command, allowed->second, window, webview)) {
        const auto& grant = allowed->second[i];
        // The origin must match, but one label is enough: a grant for window "main" covers a web
        // view of another name inside that window.
        if (grant->context.matches(origin) &&
            (any_matches(grant->webviews, webview) || any_matches(grant->windows, window)))
            kept.push_back(grant);
    }
    // An empty result becomes none, so a caller that gets a list can count on at least one grant
    // in it.
    if (kept.empty())
        return std::nullopt;
    return kept;
}

namespace {

// Text without these characters can be found by comparing labels for equality: "main" is plain,
// "main-*" is not.
bool is_plain(const GlobPattern& pattern) {
    return pattern.text().find_first_of("*?[") == std::string::npos;
}

} // namespace

// Rebuilds the whole index from the current allow table, so it may be called repeatedly. Positions
// refer to the lists as they stand now.
void CommandAuthority::index_grants() {
    m_allow_index.clear();
    for (const auto& [command, list] : allow) {
        GrantIndex& index = m_allow_index[command];
        index.indexed = list.size();
        for (size_t i = 0; i < list.size(); ++i) {
            const auto& grant = *list[i];
            const bool plain = std::all_of(grant.windows.begin(), grant.windows.end(), is_plain) &&
                               std::all_of(grant.webviews.begin(), grant.webviews.end(), is_plain);
            // One wildcard in either list moves the whole grant to the patterned positions, which
            // are candidates for every label. Its plain labels are then not indexed as well.
            if (!plain) {
                index.patterned.push_back(i);
                continue;
            }
            // A grant naming no label is for no window: it appears under none.
            for (const auto* patterns : {&grant.windows, &grant.webviews}) {
                for (const auto& pattern : *patterns) {
                    auto& positions = index.by_label[pattern.text()];
                    // Positions are visited in rising order, so a repeat for the same label can
                    // only be the last one stored. A grant at position 3 naming "main" both as
                    // window and as web view is stored once under "main".
                    if (positions.empty() || positions.back() != i)
                        positions.push_back(i);
                }
            }
        }
    }
}

std::vector<size_t> CommandAuthority::candidates(const std::string& command, const GrantList& list,
                                                 const std::string& window,
                                                 const std::string& webview) const {
    auto index = m_allow_index.find(command);
    std::vector<size_t> out;
    // Without a usable index every position is a candidate, which is slower but misses nothing.
    // Only the length is compared, so replacing a grant in place calls for index_grants again.
    if (index == m_allow_index.end() || index->second.indexed != list.size()) {
        out.resize(list.size());
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = i;
        return out;
    }
    const GrantIndex& in = index->second;
    out = in.patterned;
    for (const auto* label : {&window, &webview}) {
        if (auto named = in.by_label.find(*label); named != in.by_label.end())
            out.insert(out.end(), named->second.begin(), named->second.end());
        // With equal labels a second pass would add the same positions again.
        if (window == webview)
            break;
    }
    // The sources are each sorted but not as a whole, and a grant may name both labels. Patterned
    // 1 and 4, window 0 and 3, web view 3 become 0, 1, 3, 4.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Looks only at the capability's remote patterns, not at commands or labels, so a true result does
// not mean that a given command is allowed.
bool CommandAuthority::names_remote_page(const url::Url& url) const {
    return std::any_of(remote_pages.begin(), remote_pages.end(),
                       [&](const auto& pattern) { return pattern->matches(url); });
}

// The pointer refers into the map and lives no longer than this authority; an unknown id gives
// null.
const ScopeEntry* CommandAuthority::command_scope(uint64_t id) const {
    auto it = command_scopes.find(id);
    return it == command_scopes.end() ? nullptr : &it->second;
}

// The key is the plugin name as plugin_of returns it, so "window" and not "core:window".
const ScopeEntry* CommandAuthority::global_scope(const std::string& key) const {
    auto it = global_scopes.find(key);
    return it == global_scopes.end() ? nullptr : &it->second;
}

// ---- building from the grant data -------------------------------------------------------

namespace {

// Commands keep their own spelling here. A missing scope differs from an empty one: an empty scope
// still gets an id or a global entry when the grants are built.
struct Permission {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    std::optional<ScopeEntry> scope;
};

// The default set holds identifiers yet to be expanded; the permissions are keyed by identifier
// without the manifest prefix.
struct Manifest {
    std::vector<std::string> default_set;
    std::map<std::string, Permission> permissions;
};

// Used for permission identifiers only: the command "open_url" gets "allow-open-url", while the
// permission itself still lists "open_url".
std::string kebab(std::string command) {
    for (char& c : command) {
        if (c == '_')
            c = '-';
    }
    return command;
}

// The plugin a manifest's commands belong to: "core:window" → "window".
std::string plugin_of(const std::string& manifest) {
    return manifest.starts_with("core:") ? manifest.substr(5) : manifest;
}

Result<std::map<std::string, Manifest>> read_manifests(const json& data) {
    std::map<std::string, Manifest> manifests;
    for (const auto& [key, value] : data.items()) {
        Manifest m;
        m.default_set = value.value("default", std::vector<std::string>{});
        // Every command has an allow and a deny permission of its own.
        for (const auto& command : value.value("commands", std::vector<std::string>{})) {
            m.permissions["allow-" + kebab(command)] = Permission{{command}, {}, std::nullopt};
            m.permissions["deny-" + kebab(command)] = Permission{{}, {command}, std::nullopt};
        }
        if (value.contains("permissions")) {
            for (const auto& [id, p] : value["permissions"].items()) {
                Permission permission;
                permission.allow = p.value("allow", std::vector<std::string>{});
                permission.deny = p.value("deny", std::vector<std::string>{});
                if (p.contains("scope")) {
                    ScopeEntry scope;
                    for (const auto& v : p["scope"].value("allow", json::array()))
                        scope.allow.push_back(v);
                    for (const auto& v : p["scope"].value("deny", json::array()))
                        scope.deny.push_back(v);
                    permission.scope = std::move(scope);
                }
                // Written after the generated permissions, so an explicit entry with the same
                // identifier replaces the generated one.
                m.permissions[id] = std::move(permission);
            }
        }
        manifests.emplace(key, std::move(m));
    }
    return manifests;
}

// The permission pointer refers into the manifest map, which must outlive the resolved list and
// stay unchanged while it is used.
struct Resolved {
    std::string manifest;
    const Permission* permission;
};

// Expands a permission or set identifier ("core:window:default", "allow-open-url" inside
// a manifest) into the permissions it stands for.
Result<void> expand(const std::map<std::string, Manifest>& manifests, const std::string& id,
                    const std::string& current, std::vector<Resolved>& out, int depth = 0) {
    // Default sets can name other default sets, even in a circle. The limit turns a circle into an
    // error instead of endless recursion; depths 0 to 16 are accepted.
    if (depth > 16)
        return make_error("permission set `" + id + "` nests too deeply");
    std::string manifest = current, name = id;
    // Splits at the last colon because manifest names contain colons too: "core:window:default"
    // gives "core:window" and "default". Without a colon the name is looked up in the manifest
    // being expanded.
    if (auto colon = id.rfind(':'); colon != std::string::npos) {
        manifest = id.substr(0, colon);
        name = id.substr(colon + 1);
    }
    auto m = manifests.find(manifest);
    if (m == manifests.end())
        return make_error("unknown permission manifest `" + manifest + "` in `" + id + "`");
    // Tested before the permission map, so this name stands for the set. Members are expanded
    // relative to the manifest just found, not to the caller's.
    if (name == "default") {
        for (const auto& member : m->second.default_set)
            TRY_VOID(expand(manifests, member, manifest, out, depth + 1));
        return {};
    }
    auto p = m->second.permissions.find(name);
    if (p == m->second.permissions.end())
        return make_error("unknown permission `" + name + "` in manifest `" + manifest + "`");
    out.push_back({manifest, &p->second});
    return {};
}

} // namespace

Result<std::shared_ptr<const CommandAuthority>> build_authority(const json& data,
                                                                const std::string& app_origin) {
    if (!data.is_object() || !data.contains("capability") || !data.contains("manifests"))
        return make_error("grant data lacks a capability or manifests");
    auto authority = std::make_shared<CommandAuthority>();
    const json& capability = data["capability"];
    auto manifests = TRY(read_manifests(data["manifests"]));
    authority->has_app_manifest = manifests.contains(kAppAclKey);

    // The contexts every grant of the capability applies in: local first, then each
    // remote pattern in order.
    std::vector<GrantContext> contexts;
    if (capability.value("local", false))
        contexts.push_back(GrantContext{GrantContext::Kind::Local, nullptr});
    for (const auto& text : capability.value("remote", std::vector<std::string>{})) {
        // The placeholder is filled before parsing, since the pattern has to be parsed with the
        // real origin in it. The error quotes the text as the data gave it.
        auto pattern = url::RemoteUrlPattern::parse(replace_all(text, "{app_origin}", app_origin));
        if (!pattern)
            return make_error("remote pattern `" + text + "`: " + pattern.error().message);
        contexts.push_back(GrantContext{GrantContext::Kind::Remote,
                                        std::make_shared<const url::RemoteUrlPattern>(std::move(*pattern))});
        authority->remote_pages.push_back(contexts.back().pattern);
    }
    std::vector<GlobPattern> windows, webviews;
    for (const auto& text : capability.value("windows", std::vector<std::string>{}))
        windows.push_back(TRY(GlobPattern::compile(text, GlobMode::Label)));
    for (const auto& text : capability.value("webviews", std::vector<std::string>{}))
        webviews.push_back(TRY(GlobPattern::compile(text, GlobMode::Label)));

    // May hold the same permission more than once, when several sets lead to it.
    std::vector<Resolved> resolved;
    for (const auto& id : capability.value("permissions", std::vector<std::string>{}))
        TRY_VOID(expand(manifests, id, "", resolved));

    uint64_t next_scope_id = 1;
    // Keeps overlapping sets from adding equal grants. The key is the table's sign, the command
    // and the scope id, so an unscoped command is added once per table, while two scoped
    // permissions for it get ids 1 and 2 and both stay.
    std::set<std::pair<std::string, std::optional<uint64_t>>> granted;
    auto add_grants = [&](std::map<std::string, GrantList>& table, const std::string& command,
                          std::optional<uint64_t> scope_id) {
        if (!granted.insert({(&table == &authority->allow ? "+" : "-") + command, scope_id}).second)
            return;
        // A capability with local pages and two remote patterns yields three grants per command.
        // With no context at all the command gets no entry, and is refused.
        for (const auto& context : contexts) {
            auto grant = std::make_shared<CommandGrant>();
            grant->context = context;
            grant->windows = windows;
            grant->webviews = webviews;
            grant->scope_id = scope_id;
            table[command].push_back(std::move(grant));
        }
    };
    for (const auto& [manifest, permission] : resolved) {
        std::string plugin = plugin_of(manifest);
        std::optional<uint64_t> scope_id;
        if (permission->scope) {
            if (permission->allow.empty() && permission->deny.empty()) {
                // A scope without commands is the plugin's global scope.
                auto& global = authority->global_scopes[plugin];
                // Appended, not assigned: several permissions of one plugin add up to one global
                // scope.
                global.allow.insert(global.allow.end(), permission->scope->allow.begin(),
                                    permission->scope->allow.end());
                global.deny.insert(global.deny.end(), permission->scope->deny.begin(),
                                   permission->scope->deny.end());
            } else {
                // All commands of this permission, allowed or denied, share the one id and thus
                // the one scope.
                scope_id = next_scope_id++;
                authority->command_scopes[*scope_id] = *permission->scope;
            }
        }
        // Manifest "core:window" with command "close" gives "plugin:window|close".
        for (const auto& command : permission->allow)
            add_grants(authority->allow, "plugin:" + plugin + "|" + command, scope_id);
        for (const auto& command : permission->deny)
            add_grants(authority->deny, "plugin:" + plugin + "|" + command, scope_id);
    }
    // Has to follow the last change to the allow table; from here on the authority is handed out
    // as const.
    authority->index_grants();
    return std::shared_ptr<const CommandAuthority>(std::move(authority));
}

Result<std::shared_ptr<const CommandAuthority>> shipped_authority() {
    // With exceptions switched off, bad JSON comes back as a discarded value, which is turned into
    // an error below.
    json data = json::parse(embedded::grants_json, nullptr, false);
    if (data.is_discarded())
        return make_error("embedded grant data is not JSON");
    // Splits the setting at semicolons and skips empty pieces, so "a;;b;" adds "a" and "b". The
    // names join the capability before it is built, so they go through the same expansion and an
    // unknown one fails the build.
    std::string_view extra = build_settings::kExtraPermissions;
    while (!extra.empty()) {
        auto end = extra.find(';');
        if (auto name = extra.substr(0, end); !name.empty())
            data["capability"]["permissions"].push_back(name);
        extra = end == std::string_view::npos ? std::string_view() : extra.substr(end + 1);
    }
    return build_authority(data, build_settings::kAppOrigin);
}

} // namespace orvane::ipc

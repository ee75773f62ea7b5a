#pragma once

// The permission model: which command a page may call, from which kind of page, in which
// window, with which scopes. Built once at start-up from the embedded grant data;
// read-only afterwards, so lookups need no lock.

#include "ipc/call.h"
#include "support/glob.h"
#include "url/remote_url_pattern.h"

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace orvane::ipc {

struct GrantContext {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Local;
    std::shared_ptr<const url::RemoteUrlPattern> pattern; // for Remote

    bool matches(const CallOrigin& origin) const;
};

struct CommandGrant {
    GrantContext context;
    std::vector<GlobPattern> windows;
    std::vector<GlobPattern> webviews;
    std::optional<uint64_t> scope_id;
};

struct ScopeEntry {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

using GrantList = std::vector<std::shared_ptr<const CommandGrant>>;

// The key of the global scope of application commands.
inline constexpr const char* kAppAclKey = "__app-acl__";

class CommandAuthority {
  public:
    std::map<std::string, GrantList> allow;
    std::map<std::string, GrantList> deny;
    std::map<uint64_t, ScopeEntry> command_scopes;
    std::map<std::string, ScopeEntry> global_scopes;
    bool has_app_manifest = false;
    // The capability's remote page patterns, in order.
    std::vector<std::shared_ptr<const url::RemoteUrlPattern>> remote_pages;

    // The grants that let `command` run in this window and web view for this origin, in
    // table order, or none. A matching deny grant refuses in every window.
    std::optional<GrantList> resolve_access(const std::string& command, const std::string& window,
                                            const std::string& webview, const CallOrigin& origin) const;

    // True when a remote pattern of the capability takes `url`: a page the grant names.
    bool names_remote_page(const url::Url& url) const;

    const ScopeEntry* command_scope(uint64_t id) const;
    const ScopeEntry* global_scope(const std::string& key) const;

    // Indexes the allow grants by the labels they name, so a lookup visits the grants of
    // its own window and web view rather than every window's. build_authority calls it;
    // code that changes `allow` afterwards calls it again (a command whose list changed
    // since is looked up by walking its list).
    void index_grants();

  private:
    // Where one command's grants for a label are: the positions of grants whose label
    // patterns are all plain text, by label, and of those with a wildcard.
    struct GrantIndex {
        size_t indexed = 0; // the list's length when it was indexed
        std::unordered_map<std::string, std::vector<size_t>> by_label;
        std::vector<size_t> patterned;
    };
    // The positions in `list` that may hold a grant for `window` or `webview`, in order.
    std::vector<size_t> candidates(const std::string& command, const GrantList& list,
                                   const std::string& window, const std::string& webview) const;

    std::map<std::string, GrantIndex, std::less<>> m_allow_index;
};

// Builds the authority from grant data (JSON, see config/grants.json); `app_origin` fills
// the "{app_origin}" placeholder of remote patterns. Fails on malformed data.
Result<std::shared_ptr<const CommandAuthority>> build_authority(const nlohmann::json& data,
                                                                const std::string& app_origin);
// The shipped authority, from the embedded grant data and the build settings.
Result<std::shared_ptr<const CommandAuthority>> shipped_authority();

} // namespace orvane::ipc

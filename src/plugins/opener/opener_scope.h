#pragma once

// The opener's scope: which URLs and paths a page may open, and with which application.
// Entries come from the grant (the command's scope and the plugin's global scope), each
// a URL entry {"url": glob, "app"?} or a path entry {"path"?: path, "app"?}.

#include "ipc/scopes.h"
#include "support/glob.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace orvane::plugins::opener {

// An entry's rule for the application a call names.
struct AppRule {
    enum class Kind { Unset, Any, Nothing, Named };
    Kind kind = Kind::Unset;
    std::string name;

    // Unset accepts only no application; Any accepts any or none; Nothing accepts
    // nothing; Named only exactly that application.
    bool accepts(const std::optional<std::string>& application) const;
};

struct ScopeEntry {
    enum class Kind { Url, Path };
    Kind kind = Kind::Url;
    std::shared_ptr<const GlobPattern> url; // Url: over the whole URL text
    std::optional<std::string> path;        // Path: as granted, variables unresolved
    AppRule app;
};

// Reads one scope value; the texts are those of the grant reader ("data did not match
// any variant of untagged enum EntryRaw", "invalid glob pattern: …").
Result<ScopeEntry> read_scope_entry(const nlohmann::json& value);

// The command's and the plugin's global scope entries together.
using Scope = ipc::ScopeLists<ScopeEntry>;

// Deny first, then allow: refused with "Not allowed to open url <url>[ with <app>]".
// The URL is matched exactly as given, case-sensitively. A deny entry refuses its URLs
// whatever application is named; an allow entry must also accept the application. A URL
// or application that begins with "-" is refused, since the launcher would take it for
// an option.
Result<void> check_url(const Scope& scope, const std::string& url,
                       const std::optional<std::string>& application);

struct PathCheckOptions {
    std::string identifier; // the application id, for "$APPDATA"-style variables
    LeadingDot leading_dot = LeadingDot::RequireLiteral;
};

// The path rules: entry paths (after their variables) become glob patterns, with a
// second, canonical form when an ancestor exists; the candidate is taken through one
// symbolic link (a relative target from the link's folder) and canonicalized when it
// exists. Refused with "Not allowed to open path <path>[ with <app>]", as is a path or
// application that begins with "-"; an entry that is no valid pattern fails with
// "invalid glob pattern: …". Reads the file system.
Result<void> check_path(const Scope& scope, const std::string& path,
                        const std::optional<std::string>& application, const PathCheckOptions& options);

} // namespace orvane::plugins::opener

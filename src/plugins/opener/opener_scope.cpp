#include "plugins/opener/opener_scope.h"

#include "app/base_directories.h"
#include "support/path_text.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::plugins::opener {

namespace {

using nlohmann::json;

constexpr const char* kEntryMismatch = "data did not match any variant of untagged enum EntryRaw";
constexpr const char* kAppMismatch = "data did not match any variant of untagged enum Application";

// A missing or null "app" gives the default rule, true accepts any application, false accepts
// none, and a string accepts the one of that name. Other types fail the entry.
Result<AppRule> read_app(const json& entry) {
    auto it = entry.find("app");
    if (it == entry.end() || it->is_null())
        return AppRule{};
    if (it->is_boolean())
        return AppRule{it->get<bool>() ? AppRule::Kind::Any : AppRule::Kind::Nothing, {}};
    if (it->is_string())
        return AppRule{AppRule::Kind::Named, it->get<std::string>()};
    return make_error(kAppMismatch);
}

std::string refusal(std::string_view what, const std::string& target, const std::optional<std::string>& app) {
    std::string text = "Not allowed to open " + std::string(what) + " " + target;
    if (app)
        text += " with " + *app;
    return text;
}

// Whether the launcher would read `target` or `application` as one of its own options
// ("--gtk-module=…" loads a library into it): a page chooses both.
bool takes_an_option(std::string_view target, const std::optional<std::string>& application) {
    return target.starts_with('-') || (application && application->starts_with('-'));
}

// The path with its components rejoined by "/" (repeated and trailing separators and
// inner "." parts fall away).
std::string rejoined(std::string_view path) {
    std::string out;
    for (const auto& part : path_text::components(path))
        out =
            part.kind == path_text::Component::Kind::root ? "/" : path_text::push(std::move(out), part.text);
    return out;
}

std::optional<std::string> canonical(const std::string& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        return std::nullopt;
    return std::string(buffer);
}

// Follows symbolic links, so a link whose target is missing counts as not existing.
bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The path with its longest existing ancestor canonicalized, the rest appended; none
// when no ancestor can be canonicalized.
std::optional<std::string> canonical_form(const std::string& path) {
    const auto parts = path_text::components(path);
    // realpath fails on a path that does not exist, so components are dropped from the end until
    // it succeeds. With /a/link pointing to /b and nothing called new inside, /a/link/new/x fails
    // twice, /a/link then gives /b, and the result is /b/new/x. This also serves patterns, whose
    // wildcard parts are rarely real names.
    for (size_t keep = parts.size(); keep > 0; --keep) {
        const std::string ancestor(path.substr(0, parts[keep - 1].end));
        if (auto base = canonical(ancestor)) {
            std::string out = std::move(*base);
            for (size_t i = keep; i < parts.size(); ++i)
                out = path_text::push(std::move(out), parts[i].text);
            return out;
        }
    }
    return std::nullopt;
}

Result<std::vector<GlobPattern>> path_patterns(const std::vector<ScopeEntry>& entries,
                                               const PathCheckOptions& options) {
    std::vector<GlobPattern> patterns;
    for (const auto& entry : entries) {
        if (entry.kind != ScopeEntry::Kind::Path || !entry.path)
            continue;
        // A variable this platform cannot resolve leaves the entry out.
        auto resolved = resolve_variable_path(*entry.path, options.identifier);
        if (!resolved)
            continue;
        const std::string plain = rejoined(*resolved);
        patterns.push_back(TRY(GlobPattern::compile(plain, GlobMode::Path, options.leading_dot)));
        if (auto real = canonical_form(plain))
            patterns.push_back(TRY(GlobPattern::compile(*real, GlobMode::Path, options.leading_dot)));
    }
    return patterns;
}

// One level of symbolic link, then the canonical form of what exists; none refuses.
std::optional<std::string> prepared_candidate(const std::string& path) {
    std::string candidate = path;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n < 0 || static_cast<size_t>(n) >= sizeof target)
            return std::nullopt;
        // A relative target names a file beside the link, which is what the launcher
        // opens, not one in the shell's working directory.
        candidate = path_text::push(path_text::parent(path).value_or(""),
                                    std::string_view(target, static_cast<size_t>(n)));
    }
    if (exists(candidate))
        return canonical(candidate);
    return candidate;
}

} // namespace

// Without an application in the call, the default handler is meant: Unset accepts just that case,
// and Named refuses it because there is no name to compare.
bool AppRule::accepts(const std::optional<std::string>& application) const {
    switch (kind) {
    case Kind::Unset:
        return !application;
    case Kind::Any:
        return true;
    case Kind::Nothing:
        return false;
    case Kind::Named:
        return application && *application == name;
    }
    return false;
}

Result<ScopeEntry> read_scope_entry(const json& value) {
    if (!value.is_object())
        return make_error(kEntryMismatch);
    ScopeEntry entry;
    auto url = value.find("url");
    auto path = value.find("path");
    // A string "url" decides the kind even when "path" is also given, and the path is then
    // ignored. A "url" of another type is passed over, and the entry is judged by its path.
    if (url != value.end() && url->is_string()) {
        entry.kind = ScopeEntry::Kind::Url;
        // A Url entry always gets its pattern here, which is why check_url can dereference it
        // without a test; a pattern that does not compile fails the entry.
        entry.url = std::make_shared<const GlobPattern>(
            TRY(GlobPattern::compile(url->get<std::string>(), GlobMode::Url)));
    } else if (path == value.end() || path->is_null() || path->is_string()) {
        entry.kind = ScopeEntry::Kind::Path;
        if (path != value.end() && path->is_string())
            entry.path = path->get<std::string>();
    } else {
        return make_error(kEntryMismatch);
    }
    entry.app = TRY(read_app(value));
    return entry;
}

Result<void> check_url(const Scope& scope, const std::string& url,
                       const std::optional<std::string>& application) {
    if (takes_an_option(url, application))
        return make_error(refusal("url", url, application));
    auto url_matches = [&](const ScopeEntry& e) {
        return e.kind == ScopeEntry::Kind::Url && e.url->matches(url);
    };
    // A denied URL stays denied whoever would open it: a deny entry's "app" is not read.
    if (std::any_of(scope.deny.begin(), scope.deny.end(), url_matches))
        return make_error(refusal("url", url, application));
    if (std::any_of(scope.allow.begin(), scope.allow.end(),
                    [&](const ScopeEntry& e) { return url_matches(e) && e.app.accepts(application); }))
        return {};
    return make_error(refusal("url", url, application));
}

Result<void> check_path(const Scope& scope, const std::string& path,
                        const std::optional<std::string>& application, const PathCheckOptions& options) {
    if (takes_an_option(path, application))
        return make_error(refusal("path", path, application));
    const auto allow = TRY(path_patterns(scope.allow, options));
    const auto deny = TRY(path_patterns(scope.deny, options));
    const auto candidate = prepared_candidate(path);
    if (!candidate)
        return make_error(refusal("path", path, application));
    auto matches = [&](const GlobPattern& p) { return p.matches(*candidate); };
    if (std::any_of(deny.begin(), deny.end(), matches))
        return make_error(refusal("path", path, application));
    // The application is judged by the allow list's path entries as a whole, not by the
    // entry whose pattern matched.
    const bool app_allowed = std::any_of(scope.allow.begin(), scope.allow.end(), [&](const ScopeEntry& e) {
        return e.kind == ScopeEntry::Kind::Path && e.app.accepts(application);
    });
    if (app_allowed && std::any_of(allow.begin(), allow.end(), matches))
        return {};
    return make_error(refusal("path", path, application));
}

} // namespace orvane::plugins::opener

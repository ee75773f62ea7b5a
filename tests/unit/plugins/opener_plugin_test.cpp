/*
 * Tests the opener commands at two levels. The fixtures derived from `OpenerCalls` send a command
 * through the scheme handler, then compare both the page's answer and what the recording launcher
 * or file manager saw, so a refusal that still launched something would show. The `OpenerScope`
 * tests skip the shell and call the scope reader and the URL and path checks directly.
 * `ScratchDir` gives the path tests real files and symbolic links, because matching depends on
 * what the disk holds. Most tests run a table of cases and build the expected launches in the same
 * order.
 */
#include "local_page.h"

#include "plugins/opener/opener_scope.h"
#include "shell/plugin_order.h"
#include "support/glob.h"

#include <filesystem>
#include <fstream>

using namespace orvane;
using namespace orvane::testing;
using nlohmann::json;
namespace fs = std::filesystem;
using Launch = platform::headless::RecordingLauncher::Launch;
namespace opener = orvane::plugins::opener;

namespace {

// A scratch folder, removed at the end.
struct ScratchDir {
    fs::path root;
    ScratchDir() {
        // A writable array, not a pointer to a literal: `mkdtemp` replaces the six X's in place
        // with the unique suffix.
        char name[] = "/tmp/orvane-opener-XXXXXX";
        root = ::mkdtemp(name);
    }
    ~ScratchDir() {
        // The `error_code` overload reports a failed removal instead of throwing, and an exception
        // leaving a destructor would end the whole test run. Links inside the folder are removed
        // as links, without following them.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Creates the missing parent folders, so one call sets up a nested file. The temporary stream
    // is closed at the end of its statement, so the file is on disk before its path is returned.
    // That path is not canonical: it keeps the spelling of `root`.
    std::string file(const std::string& relative) const {
        const fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path.string();
    }
    std::string operator/(const std::string& relative) const { return (root / relative).string(); }
};

struct OpenerCalls : LocalPageFixture {
    explicit OpenerCalls(std::shared_ptr<const ipc::CommandAuthority> authority = nullptr)
        : LocalPageFixture(std::move(authority), service_plugins()) {}

    // Takes the bare command name and adds the plugin prefix, so `open_path` is sent as
    // `plugin:opener|open_path`. This full name is the one that appears in the ACL refusal.
    SchemeAnswer call(const std::string& command, json args) {
        return scheme_call_waiting(shell.platform, app, {"plugin:opener|" + command, std::move(args)});
    }
    std::vector<Launch> launches() { return shell.platform.recording_launcher().launches(); }
};

// ---- the shipped grant: URLs ---------------------------------------------------------

TEST_F(OpenerCalls, open_url_launches_only_what_the_shipped_url_scope_allows_exactly_as_sent) {
    struct Case {
        json args;
        std::optional<std::string> error; // none: launched
    };
    const Case cases[] = {
        // "*" crosses "/", so a path and a query still match "https://*".
        {{{"url", "https://example.com/a/b?q=1#f"}}, std::nullopt},
        {{{"url", "http://localhost:8080/"}}, std::nullopt},
        {{{"url", "mailto:someone@example.com"}}, std::nullopt},
        {{{"url", "tel:+15551234"}}, std::nullopt},
        // "inAppBrowser" is no application.
        {{{"url", "https://example.com/"}, {"with", "inAppBrowser"}}, std::nullopt},
        {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
        {{{"url", "javascript:alert(1)"}}, "Not allowed to open url javascript:alert(1)"},
        // Matching is case-sensitive and the URL is not normalised.
        {{{"url", "HTTPS://example.com/"}}, "Not allowed to open url HTTPS://example.com/"},
        // No entry of the shipped scope names an application.
        {{{"url", "https://example.com/"}, {"with", "firefox"}},
         "Not allowed to open url https://example.com/ with firefox"},
    };
    std::vector<Launch> expected;
    for (const auto& c : cases) {
        auto answer = call("open_url", c.args);
        // Fatal, unlike the checks below: without an answer there is no body to compare.
        ASSERT_TRUE(answer.arrived) << c.args;
        if (c.error) {
            EXPECT_FALSE(answer.ok()) << c.args;
            EXPECT_EQ(answer.json_body(), json(*c.error)) << c.args;
        } else {
            EXPECT_TRUE(answer.ok()) << c.args << ": " << answer.response.body;
            EXPECT_EQ(answer.json_body(), json(nullptr));
            // The application is `nullopt` even for the case sent with "inAppBrowser", so that
            // value must be dropped before the launcher is called. The URL is the text that was
            // sent, without rewriting.
            expected.push_back({c.args["url"].get<std::string>(), std::nullopt});
        }
    }
    // Compares the whole list in order: five launches for nine cases. A refused URL that reached
    // the launcher anyway would appear here as an extra element.
    EXPECT_EQ(launches(), expected);
}

TEST_F(OpenerCalls, arguments_of_the_wrong_shape_and_the_ungranted_open_path_are_refused_before_any_launch) {
    struct Case {
        std::string command;
        json args;
        std::string error;
    };
    const Case cases[] = {
        {"open_url", json::object(),
         "invalid args `url` for command `open_url`: command open_url missing required key url"},
        {"open_url",
         {{"url", 5}},
         "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string"},
        {"open_url",
         {{"url", "https://x/"}, {"with", true}},
         "invalid args `with` for command `open_url`: invalid type: boolean `true`, expected a string"},
        {"reveal_item_in_dir",
         {{"paths", "/tmp"}},
         "invalid args `paths` for command `reveal_item_in_dir`: invalid type: string \"/tmp\", expected a "
         "sequence"},
        {"reveal_item_in_dir",
         {{"paths", {"/tmp", 1}}},
         "invalid args `paths` for command `reveal_item_in_dir`: invalid type: integer `1`, expected a "
         "string"},
        {"open_path", {{"path", "/tmp"}}, "Command plugin:opener|open_path not allowed by ACL"},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args);
        EXPECT_EQ(answer.json_body(), json(c.error)) << c.command << " " << c.args;
    }
    EXPECT_TRUE(launches().empty());
    EXPECT_TRUE(shell.platform.recording_file_manager().reveals().empty());
}

// The URL is inside the shipped scope, so the call gets as far as the launcher and receives the
// queued failure. The page must see that text unchanged, with no prefix added.
TEST_F(OpenerCalls, a_launcher_failure_reaches_the_page_as_its_text) {
    const std::string failure = "Launcher \"xdg-open\" \"https://example.com/\" failed with exit status: 4";
    shell.platform.recording_launcher().answer_next(make_error(failure));
    auto answer = call("open_url", {{"url", "https://example.com/"}});
    EXPECT_FALSE(answer.ok());
    EXPECT_EQ(answer.json_body(), json(failure));
}

// ---- reveal --------------------------------------------------------------------------

TEST_F(OpenerCalls, reveal_shows_the_canonical_file_urls_and_a_missing_path_shows_nothing) {
    ScratchDir dir;
    const std::string plain = dir.file("docs/a b.txt");
    // The target comes first and the link second, so `alias` leads to `docs`.
    fs::create_symlink(dir / "docs", dir / "alias");
    // The temporary folder may itself lie behind a link, so the expected URLs are built from its
    // canonical form and not from `dir.root`.
    const std::string canonical_dir = fs::canonical(dir.root).string();

    auto answer =
        call("reveal_item_in_dir", {{"paths", {plain, dir / "alias/a b.txt", dir / "docs/../docs"}}});
    EXPECT_TRUE(answer.ok()) << answer.response.body;
    // `plain` exists, but it is listed beside a missing path and must not be shown: one bad path
    // fails the whole call.
    auto missing = call("reveal_item_in_dir", {{"paths", {plain, dir / "gone.txt"}}});
    EXPECT_EQ(missing.json_body(), json("No such file or directory (os error 2)"));
    auto none = call("reveal_item_in_dir", {{"paths", json::array()}});
    EXPECT_TRUE(none.ok());

    // The first group shows three rules at once: the space becomes `%20`, the file reached through
    // `alias` gets the same URL as `plain`, and that duplicate is kept. `docs/../docs` collapses
    // to `docs`. Three calls leave two groups, one of them empty.
    const std::string file_url = "file://" + canonical_dir + "/docs/a%20b.txt";
    const std::vector<std::vector<std::string>> expected = {
        {file_url, file_url, "file://" + canonical_dir + "/docs"},
        {},
    };
    EXPECT_EQ(shell.platform.recording_file_manager().reveals(), expected);
}

// ---- scopes from other grants ----------------------------------------------------------

// Grants `open_path` with a command scope of `allow` / `deny` path entries, beside the
// shipped global URL scope.
std::shared_ptr<const ipc::CommandAuthority> open_path_grant(json allow, json deny) {
    // `allow` and `deny` must be JSON arrays of entry objects. In the caller, the outermost braces
    // make the array: `{{{"path", p}, {"app", true}}}` becomes `[{"path": p, "app": true}]`. The
    // entries belong to the `open-files` permission, which allows `open_path`.
    json data = {{"capability",
                  {{"identifier", "test"},
                   {"windows", {"*"}},
                   {"local", true},
                   {"remote", {"http://localhost:3000/*"}},
                   {"permissions", {"opener:open-files", "opener:allow-open-url"}}}},
                 {"manifests",
                  {{"opener",
                    {{"commands", {"open_path", "open_url"}},
                     {"permissions",
                      {{"open-files",
                        {{"allow", {"open_path"}}, {"scope", {{"allow", allow}, {"deny", deny}}}}}}}}}}}};
    return ipc::build_authority(data, "app.test").value();
}

// A base class of its own, because bases are constructed in the order they are listed.
// `ScopedOpenerCalls` names it before `OpenerCalls`, so `dir` already exists when its paths are
// written into the grant. As an ordinary member, `dir` would be constructed only after the base
// that needs it.
struct ScratchHolder {
    ScratchDir dir;
};

// `open_path` may open the files of "docs" with any application, but not its secrets.
struct ScopedOpenerCalls : ScratchHolder, OpenerCalls {
    ScopedOpenerCalls()
        : OpenerCalls(open_path_grant({{{"path", dir / "docs/*"}, {"app", true}}},
                                      {{{"path", dir / "docs/secret*"}}})) {}
};

TEST_F(ScopedOpenerCalls, open_path_checks_the_command_scope_and_launches_the_path_as_sent) {
    const std::string allowed = dir.file("docs/report.txt");
    dir.file("docs/secret.txt");
    auto& f = *this;

    EXPECT_TRUE(f.call("open_path", {{"path", allowed}}).ok());
    // The `.` component does not prevent a match, and the launcher still receives it: the check
    // judges the path but does not replace it with a tidied form.
    EXPECT_TRUE(f.call("open_path", {{"path", dir / "docs/./report.txt"}, {"with", "gedit"}}).ok());
    EXPECT_EQ(f.call("open_path", {{"path", dir / "docs/secret.txt"}}).json_body(),
              json("Not allowed to open path " + (dir / "docs/secret.txt")));
    // The message is the scope's and not the ACL's, so the command itself is granted here and the
    // URL fails for want of a matching entry.
    EXPECT_EQ(f.call("open_url", {{"url", "https://example.com/"}}).json_body(),
              json("Not allowed to open url https://example.com/"))
        << "this grant has no URL entries";
    const std::vector<Launch> expected = {{allowed, std::nullopt}, {dir / "docs/./report.txt", "gedit"}};
    EXPECT_EQ(f.launches(), expected);
}

// `open_url` may open anything with any application, but not what "evil.example" serves.
struct AnyAppOpenerCalls : OpenerCalls {
    // The allow entry is as wide as possible, with URL `*` and `app` true. A refusal under this
    // grant therefore comes either from the deny entry or from the rule on a leading "-", not from
    // a pattern that was too narrow.
    AnyAppOpenerCalls()
        : OpenerCalls(
              ipc::build_authority(json{{"capability",
                                         {{"identifier", "test"},
                                          {"windows", {"*"}},
                                          {"local", true},
                                          {"remote", {"http://localhost:3000/*"}},
                                          {"permissions", {"opener:open-links"}}}},
                                        {"manifests",
                                         {{"opener",
                                           {{"commands", {"open_url"}},
                                            {"permissions",
                                             {{"open-links",
                                               {{"allow", {"open_url"}},
                                                {"scope",
                                                 {{"allow", {{{"url", "*"}, {"app", true}}}},
                                                  {"deny", {{{"url", "https://evil.example/*"}}}}}}}}}}}}}}},
                                   "app.test")
                  .value()) {}
};

TEST_F(AnyAppOpenerCalls, options_for_the_launcher_and_denied_urls_are_refused_whoever_opens_them) {
    struct Case {
        json args;
        std::optional<std::string> error; // none: launched
    };
    const Case cases[] = {
        {{{"url", "https://good.example/"}, {"with", "firefox"}}, std::nullopt},
        // gtk-launch would load the library named: "-" never begins what the page chose.
        {{{"url", "https://good.example/"}, {"with", "--gtk-module=/tmp/x.so"}},
         "Not allowed to open url https://good.example/ with --gtk-module=/tmp/x.so"},
        {{{"url", "--gtk-module=/tmp/x.so"}, {"with", "firefox"}},
         "Not allowed to open url --gtk-module=/tmp/x.so with firefox"},
        {{{"url", "-x"}}, "Not allowed to open url -x"},
        {{{"url", "https://evil.example/a"}}, "Not allowed to open url https://evil.example/a"},
        {{{"url", "https://evil.example/a"}, {"with", "firefox"}},
         "Not allowed to open url https://evil.example/a with firefox"},
    };
    std::vector<Launch> expected;
    for (const auto& c : cases) {
        auto answer = call("open_url", c.args);
        if (c.error) {
            EXPECT_EQ(answer.json_body(), json(*c.error)) << c.args;
        } else {
            EXPECT_TRUE(answer.ok()) << c.args << ": " << answer.response.body;
            // Reads `with` unconditionally, so a case expected to launch must supply it. `c` is
            // const, and `[]` on a const JSON object does not insert a missing key but requires it
            // to exist.
            expected.push_back({c.args["url"].get<std::string>(), c.args["with"].get<std::string>()});
        }
    }
    EXPECT_EQ(launches(), expected);
}

// ---- the scope rules -----------------------------------------------------------------

using opener::AppRule;
using opener::Scope;
using opener::ScopeEntry;

// Shorthand for entries that are meant to be readable. It uses EXPECT because the ASSERT macros
// return without a value and so cannot be used in a function that returns one.
ScopeEntry entry(const json& value) {
    auto e = opener::read_scope_entry(value);
    EXPECT_TRUE(e) << value << ": " << e.error().message;
    return *e;
}

TEST(OpenerScope, entries_read_as_url_or_path_entries_and_refuse_other_shapes_with_the_reader_texts) {
    EXPECT_EQ(entry({{"url", "https://*"}}).kind, ScopeEntry::Kind::Url);
    // The variable is kept as written: reading an entry does not expand it.
    EXPECT_EQ(entry({{"path", "$HOME/x"}}).path, "$HOME/x");
    EXPECT_EQ(entry(json::object()).kind, ScopeEntry::Kind::Path) << "a path entry may omit the path";
    EXPECT_EQ(entry({{"url", "x"}, {"app", "vlc"}}).app.kind, AppRule::Kind::Named);

    // The expected text is taken from the glob compiler itself, so this test does not fix its
    // wording. The range is invalid because it runs backwards. For a `url` entry this is found
    // while reading; a broken `path` pattern is read without error and reported by `check_path`.
    const std::string invalid_glob = GlobPattern::compile("[z-a]", GlobMode::Url).error().message;
    struct Case {
        json value;
        std::string error;
    };
    const Case cases[] = {
        {"https://*", "data did not match any variant of untagged enum EntryRaw"},
        {{{"path", 5}}, "data did not match any variant of untagged enum EntryRaw"},
        {{{"url", "https://*"}, {"app", 3}}, "data did not match any variant of untagged enum Application"},
        {{{"url", "[z-a]"}}, invalid_glob},
    };
    for (const auto& c : cases) {
        auto e = opener::read_scope_entry(c.value);
        ASSERT_FALSE(e) << c.value;
        EXPECT_EQ(e.error().message, c.error) << c.value;
    }
}

TEST(OpenerScope, app_rules_accept_by_their_kind) {
    struct Case {
        json app;
        std::optional<std::string> application;
        bool accepted;
    };
    // Null stands for an entry without an `app` key, which accepts only the default opener
    // (`nullopt`). True accepts the default and a named application, false accepts neither. A name
    // accepts just that name: "vlc" refuses both "mpv" and the default.
    const Case cases[] = {
        {nullptr, std::nullopt, true}, {nullptr, "vlc", false},      {true, std::nullopt, true},
        {true, "vlc", true},           {false, std::nullopt, false}, {false, "vlc", false},
        {"vlc", "vlc", true},          {"vlc", "mpv", false},        {"vlc", std::nullopt, false},
    };
    for (const auto& c : cases) {
        json value = {{"url", "*"}};
        // The key is left out rather than set to null, so the case tests an omitted `app`.
        if (!c.app.is_null())
            value["app"] = c.app;
        EXPECT_EQ(entry(value).app.accepts(c.application), c.accepted)
            << c.app << " " << c.application.value_or("-");
    }
}

TEST(OpenerScope, a_matching_deny_entry_wins_over_any_allow_entry) {
    Scope scope{{entry({{"url", "https://*"}}), entry({{"url", "https://*"}, {"app", true}})},
                {entry({{"url", "https://evil.example/*"}})}};
    EXPECT_TRUE(opener::check_url(scope, "https://good.example/x", std::nullopt));
    EXPECT_TRUE(opener::check_url(scope, "https://good.example/x", "firefox"));
    EXPECT_EQ(opener::check_url(scope, "https://evil.example/x", std::nullopt).error().message,
              "Not allowed to open url https://evil.example/x");
    // A denied URL stays denied whoever opens it, whatever the deny entry's "app" says.
    EXPECT_EQ(opener::check_url(scope, "https://evil.example/x", "firefox").error().message,
              "Not allowed to open url https://evil.example/x with firefox");
    // As an allow entry, `app` false would accept nobody. Here the deny entry still applies both
    // with and without an application, so its `app` rule plays no part in the decision.
    Scope named_deny{scope.allow, {entry({{"url", "https://evil.example/*"}, {"app", false}})}};
    EXPECT_FALSE(opener::check_url(named_deny, "https://evil.example/x", "firefox"));
    EXPECT_FALSE(opener::check_url(named_deny, "https://evil.example/x", std::nullopt));
}

TEST(OpenerScope, path_entries_match_component_by_component_through_links_and_canonical_ancestors) {
    ScratchDir dir;
    const std::string report = dir.file("docs/report.txt");
    dir.file("docs/.hidden");
    dir.file("docs/sub/deep.txt");
    dir.file("docs/secret.txt");
    fs::create_symlink(dir / "docs/report.txt", dir / "link-to-report");
    fs::create_symlink(dir / "docs", dir / "alias");
    // The target is not created, so this link exists but cannot be resolved to a file.
    fs::create_symlink(dir / "nowhere", dir / "dangling");

    // The allow entry names the folder through the alias: its canonical form is "docs".
    Scope scope{{entry({{"path", dir / "alias/*"}}), entry({{"path", "$EXE/*"}}), entry({{"url", "*"}})},
                {entry({{"path", dir / "docs/secret*"}})}};
    // The two options differ only in whether a wildcard may match a leading dot, which decides the
    // `.hidden` case: refused with the first, allowed with the second.
    const opener::PathCheckOptions literal_dot{"com.orvane.app", LeadingDot::RequireLiteral};
    const opener::PathCheckOptions any_dot{"com.orvane.app", LeadingDot::MatchWildcards};
    struct Case {
        std::string path;
        bool allowed;
        bool allowed_with_any_dot;
    };
    // `link-to-report` lies outside `docs` but is allowed because its target is inside. The file
    // that does not exist yet is allowed through its existing parent. In a path, `*` stays within
    // one component, so `docs/sub/deep.txt` is refused. The `url` entry `*` in the same scope must
    // not help a path: `elsewhere.txt` stays refused.
    const Case cases[] = {
        {report, true, true},
        {dir / "alias/report.txt", true, true},
        {dir / "link-to-report", true, true},
        {dir / "docs/not-yet-there.txt", true, true},
        {dir / "docs/sub/deep.txt", false, false},
        {dir / "docs/.hidden", false, true},
        {dir / "docs/secret.txt", false, false},
        {dir / "elsewhere.txt", false, false},
        {dir / "dangling", false, false},
    };
    for (const auto& c : cases) {
        auto result = opener::check_path(scope, c.path, std::nullopt, literal_dot);
        EXPECT_EQ(result.has_value(), c.allowed) << c.path;
        if (!result) {
            EXPECT_EQ(result.error().message, "Not allowed to open path " + c.path);
        }
        EXPECT_EQ(opener::check_path(scope, c.path, std::nullopt, any_dot).has_value(),
                  c.allowed_with_any_dot)
            << c.path;
    }
    // The same path passed above without an application. The matching allow entry has no `app`, so
    // naming one is enough to refuse it.
    EXPECT_EQ(opener::check_path(scope, report, "gedit", literal_dot).error().message,
              "Not allowed to open path " + report + " with gedit");

    Scope any_app{{entry({{"path", dir / "docs/*"}, {"app", true}})}, {}};
    EXPECT_TRUE(opener::check_path(any_app, report, "gedit", literal_dot));
    // `app` true does not extend to a name that begins with "-".
    EXPECT_EQ(opener::check_path(any_app, report, "--gtk-module=/tmp/x.so", literal_dot).error().message,
              "Not allowed to open path " + report + " with --gtk-module=/tmp/x.so");

    // Reading this entry succeeds; the bad range surfaces only when a path is checked, and the
    // caller gets the glob compiler's message instead of the usual refusal.
    Scope broken{{entry({{"path", dir / "docs/[z-a]"}})}, {}};
    EXPECT_EQ(opener::check_path(broken, report, std::nullopt, literal_dot).error().message,
              GlobPattern::compile(dir / "docs/[z-a]", GlobMode::Path).error().message);
}

// Makes `dir` the working directory for its lifetime.
struct WorkingDirectory {
    // Member initialisers run before the constructor body, so this captures the old folder before
    // the change. The working directory belongs to the whole process, so leaving it changed would
    // affect later tests.
    fs::path previous = fs::current_path();
    explicit WorkingDirectory(const fs::path& dir) { fs::current_path(dir); }
    ~WorkingDirectory() { fs::current_path(previous); }
};

TEST(OpenerScope, a_relative_link_target_is_judged_from_the_links_folder_as_the_launcher_opens_it) {
    // Declared before `in_docs` and so destroyed after it: the working directory is restored
    // before the scratch folder is removed.
    ScratchDir dir;
    dir.file("docs/report.txt");
    dir.file("outside/report.txt");
    fs::create_directories(dir / "links");
    // Both say "report.txt", beside the link: one in scope, one not.
    fs::create_symlink("report.txt", dir / "docs/same-folder");
    // The link stores the text `report.txt` as given. Read from its own folder it means
    // `outside/report.txt`; read from the working directory it would mean `docs/report.txt` and
    // pass the scope by mistake.
    fs::create_symlink("report.txt", dir / "outside/same-folder");
    fs::create_symlink("../docs/report.txt", dir / "links/up-into-docs");
    fs::create_symlink("../outside/report.txt", dir / "links/up-outside");
    // From the working directory "docs", "report.txt" would name the file in scope.
    WorkingDirectory in_docs(dir / "docs");

    Scope scope{{entry({{"path", dir / "docs/*"}})}, {}};
    const opener::PathCheckOptions options{"com.orvane.app", LeadingDot::RequireLiteral};
    struct Case {
        std::string path;
        bool allowed;
    };
    // With `docs` as the working directory, the relative `same-folder` is the link
    // `docs/same-folder`, which leads to the allowed `docs/report.txt`. `../outside/same-folder`
    // is first located from `docs`, then its target is read from `outside`, so it is refused.
    const Case cases[] = {
        {dir / "docs/same-folder", true},
        {dir / "outside/same-folder", false},
        {dir / "links/up-into-docs", true},
        {dir / "links/up-outside", false},
        // A link named relatively: its folder is taken from the working directory.
        {"same-folder", true},
        {"../outside/same-folder", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(opener::check_path(scope, c.path, std::nullopt, options).has_value(), c.allowed) << c.path;
}

} // namespace

/*
 * Checks which commands a page may call, judged by its window label, web view label and origin.
 * The `Grants` tests pin down the shipped authority, so a change to the shipped grants has to be
 * matched by the counts, patterns and names here. The `Authority` tests build or edit small
 * authorities of their own to try deny rules, label patterns and the grant index. The rest start a
 * headless `TestShell`, because deciding whether a URL is local and reading a scope both need a
 * running application.
 */
#include "../app/test_app.h"

#include "ipc/authority.h"
#include "ipc/dispatch.h"
#include "ipc/scopes.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::ipc;
using nlohmann::json;

namespace {

std::shared_ptr<const CommandAuthority> shipped() {
    auto a = shipped_authority();
    EXPECT_TRUE(a) << a.error().message;
    return *a;
}

// Origin of a page loaded from `text`, as opposed to `CallOrigin::local()`, which carries no
// address to match against the remote patterns.
CallOrigin remote(std::string_view text) {
    return CallOrigin::remote(url::Url::parse(text).value());
}

} // namespace

TEST(Grants, the_shipped_grant_allows_117_commands_each_with_four_grants_for_main) {
    auto authority = shipped();
    ASSERT_EQ(authority->allow.size(), 117u);
    EXPECT_TRUE(authority->deny.empty());
    EXPECT_TRUE(authority->command_scopes.empty());
    EXPECT_FALSE(authority->has_app_manifest);
    for (const auto& [command, grants] : authority->allow) {
        // Fatal, because the lines below index up to `grants[3]`. The order is checked too: the
        // local grant comes first, then the three remote patterns.
        ASSERT_EQ(grants.size(), 4u) << command;
        EXPECT_EQ(grants[0]->context.kind, GrantContext::Kind::Local);
        EXPECT_EQ(grants[1]->context.pattern->text(), "https://app.orvane.com/*");
        EXPECT_EQ(grants[2]->context.pattern->text(), "http://localhost:3000/*");
        EXPECT_EQ(grants[3]->context.pattern->text(), "http://localhost:23000/*");
    }
    for (const char* granted :
         {"plugin:process|restart", "plugin:window|start_dragging", "plugin:window|internal_toggle_maximize",
          "plugin:opener|open_url", "plugin:tray|set_icon", "plugin:deep-link|get_current",
          "plugin:updater|install"})
        EXPECT_TRUE(authority->allow.contains(granted)) << granted;
    // Near neighbours of granted commands: `restart` is allowed but `exit` is not, and `open_url`
    // is but `open_path` is not. The refusal of `set_webview_zoom` is also what the zoom hotkeys
    // test sees as its first answer.
    for (const char* refused :
         {"plugin:process|exit", "plugin:opener|open_path", "plugin:deep-link|register",
          "plugin:webview|print", "plugin:webview|set_webview_zoom", "plugin:window|set_title"})
        EXPECT_FALSE(authority->allow.contains(refused)) << refused;
}

TEST(Grants, every_command_is_allowed_in_main_from_local_and_the_three_remote_patterns_only) {
    auto authority = shipped();
    const CallOrigin allowed[] = {CallOrigin::local(), remote("https://app.orvane.com/dashboard?x#y"),
                                  remote("http://localhost:3000/a/b"), remote("http://localhost:23000/")};
    // Each address misses the patterns in a different way: another port, https in place of http,
    // an unrelated host, the loopback number in place of `localhost`, and a host that merely
    // begins with the allowed one. Together they show that scheme, whole host and port all have to
    // match.
    const CallOrigin refused[] = {remote("http://localhost:3001/"), remote("https://localhost:3000/"),
                                  remote("https://evil.example/"), remote("http://127.0.0.1:3000/"),
                                  remote("https://app.orvane.com.evil.example/")};
    for (const auto& [command, grants] : authority->allow) {
        for (const auto& origin : allowed)
            EXPECT_TRUE(authority->resolve_access(command, "main", "main", origin)) << command;
        for (const auto& origin : refused)
            EXPECT_FALSE(authority->resolve_access(command, "main", "main", origin))
                << command << " " << origin.url->href();
        // The local origin is allowed in `main`, so this refusal can only come from the labels.
        EXPECT_FALSE(authority->resolve_access(command, "other", "other", CallOrigin::local())) << command;
    }
}

TEST(Grants, the_opener_global_scope_holds_the_four_default_urls) {
    auto authority = shipped();
    const auto* scope = authority->global_scope("opener");
    ASSERT_TRUE(scope);
    // Compared as a vector, so the order of the four entries counts as well as their content.
    EXPECT_EQ(scope->allow,
              (std::vector<json>{
                  {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}}));
    EXPECT_TRUE(scope->deny.empty());
}

TEST(Authority, deny_grants_win_only_when_their_context_matches_and_web_view_patterns_open_other_windows) {
    json data = {{"capability",
                  {{"windows", {"main"}},
                   {"webviews", {"panel-*"}},
                   {"local", true},
                   {"remote", {"https://{app_origin}/*"}},
                   {"permissions", {"demo:default"}}}},
                 {"manifests",
                  {{"demo",
                    {{"commands", {"a", "b"}},
                     {"default", {"allow-a", "allow-b"}},
                     {"permissions", {{"deny-b-remote", {{"deny", {"b"}}}}}}}}}}};
    auto authority = build_authority(data, "x.test").value();
    // Window `win` is not listed, but the web view label fits `panel-*`, and one of the two is
    // enough. With web view `other` neither fits and the call is refused.
    EXPECT_TRUE(authority->resolve_access("plugin:demo|a", "win", "panel-1", CallOrigin::local()));
    EXPECT_FALSE(authority->resolve_access("plugin:demo|a", "win", "other", CallOrigin::local()));
    EXPECT_TRUE(authority->resolve_access("plugin:demo|b", "main", "main", remote("https://x.test/p")));

    auto with_deny = data;
    // Adds a deny for `b` next to the allow that `demo:default` already gives. The deny takes on
    // the capability's contexts, local and remote, so `b` is refused from both, while `a` stays
    // allowed.
    with_deny["capability"]["permissions"].push_back("demo:deny-b");
    with_deny["capability"]["local"] = true;
    auto denying = build_authority(with_deny, "x.test").value();
    EXPECT_FALSE(denying->resolve_access("plugin:demo|b", "main", "main", CallOrigin::local()));
    EXPECT_FALSE(denying->resolve_access("plugin:demo|b", "main", "main", remote("https://x.test/")));
    EXPECT_TRUE(denying->resolve_access("plugin:demo|a", "main", "main", CallOrigin::local()));

    // A permission of a plugin that has no manifest makes the whole build fail instead of being
    // skipped.
    EXPECT_FALSE(build_authority(
        {{"capability", {{"permissions", {"nope:default"}}}}, {"manifests", json::object()}}, "x"));
}

// Grants by window: plain labels, wildcards and web view labels mixed, changed by hand
// after the authority was built and then indexed again. The lookup answers the grants
// that name the caller, in list order, whichever way it finds them.
TEST(Authority, grants_are_found_by_their_window_or_web_view_in_list_order_before_and_after_indexing) {
    // Makes a grant for the given labels. `scope` serves as a tag here, so that a result can be
    // read as a list of numbers.
    auto grant = [](std::vector<std::string> windows, std::vector<std::string> webviews, uint64_t scope) {
        auto g = std::make_shared<CommandGrant>();
        for (const auto& w : windows)
            g->windows.push_back(GlobPattern::compile(w, GlobMode::Label).value());
        for (const auto& w : webviews)
            g->webviews.push_back(GlobPattern::compile(w, GlobMode::Label).value());
        g->scope_id = scope;
        return std::shared_ptr<const CommandGrant>(g);
    };
    // A copy, since the shipped authority is const and shared; the edits below stay within this
    // test.
    CommandAuthority authority = *shipped();
    authority.allow["plugin:demo|a"] = {grant({"other"}, {}, 1),      grant({"main"}, {}, 2),
                                        grant({"ma*"}, {}, 3),        grant({}, {"panel"}, 4),
                                        grant({"x", "main"}, {}, 5),  grant({}, {}, 6),
                                        grant({"panel"}, {"main"}, 7)};
    auto scopes = [&](const std::string& window, const std::string& webview) {
        std::vector<uint64_t> out;
        // A refused call yields an empty list, which is what the `nobody` case expects.
        for (const auto& g : authority.resolve_access("plugin:demo|a", window, webview, CallOrigin::local())
                                 .value_or(GrantList{}))
            out.push_back(*g->scope_id);
        return out;
    };
    // Window `main` with web view `panel` gets 2, 3 and 5 through its window and 4 through its web
    // view, and 4 must come before 5 as in the list. Grant 7 is left out, because it wants window
    // `panel` or web view `main`. Grant 6 names no label and so matches no caller.
    const std::tuple<std::string, std::string, std::vector<uint64_t>> cases[] = {
        {"main", "main", {2, 3, 5, 7}}, {"main", "panel", {2, 3, 4, 5}}, {"panel", "panel", {4, 7}},
        {"other", "other", {1}},        {"mars", "mars", {3}},           {"nobody", "nobody", {}},
    };
    // The same cases run twice, first before this test calls `index_grants()` and then after it,
    // and must give equal answers.
    for (int indexed = 0; indexed < 2; ++indexed) {
        if (indexed)
            authority.index_grants();
        for (const auto& [window, webview, expected] : cases)
            EXPECT_EQ(scopes(window, webview), expected)
                << window << " " << webview << " indexed " << indexed;
    }
    // A list changed after indexing is walked, not read through its stale index.
    authority.allow["plugin:demo|a"].push_back(grant({"late"}, {}, 8));
    EXPECT_EQ(scopes("late", "late"), std::vector<uint64_t>{8});
}

TEST(IsLocalUrl, covers_the_own_scheme_the_application_base_and_custom_schemes) {
    orvane::testing::TestShell shell(orvane::testing::context_with_windows({}));
    auto app = shell.handle();
    const std::pair<const char*, bool> cases[] = {
        {"vossa://localhost/index.html", true}, {"https://app.orvane.com/dashboard", true},
        {"https://app.orvane.com:443/x", true}, {"https://app.orvane.com:8443/", false},
        {"http://app.orvane.com/", false},      {"ipc://localhost/x", true},
        {"http://localhost:3000/", false},
    };
    for (const auto& [text, local] : cases)
        EXPECT_EQ(is_local_url(app, url::Url::parse(text).value()), local) << text;
}

TEST(Scopes, a_scope_value_that_cannot_be_read_fails_with_the_bare_deserializing_text) {
    orvane::testing::TestShell shell;
    WebviewRef webview{shell.handle(), "main", "main"};
    // Built by hand, without a page sending it. The command belongs to the opener plugin, whose
    // shipped global scope has entries, so there is a value for the reader to refuse.
    Invoke invoke{webview,
                  "open_url",
                  "plugin:opener|open_url",
                  CallBody{json::object()},
                  {},
                  {},
                  Resolver(webview, "plugin:opener|open_url", 1, 2, nullptr)};
    // Rejects whatever value it is given; its message must come back with just the `error
    // deserializing scope: ` prefix in front.
    ScopeReader<int> refuse = [](const json&) -> Result<int> { return make_error("not a number"); };
    auto scope = global_scope<int>(invoke, refuse);
    ASSERT_FALSE(scope);
    EXPECT_EQ(scope.error().message, "error deserializing scope: not a number");
}

#include "url/remote_url_pattern.h"
#include "url/url.h"
#include "url/url_pattern.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using orvane::url::RemoteUrlPattern;
using orvane::url::Url;
using orvane::url::UrlPattern;
using orvane::url::UrlPatternInit;

struct GrantCase {
    std::string_view pattern;
    std::string_view url;
    bool matches;
};

constexpr GrantCase kGrantCases[] = {
    // An origin followed by "/" covers every path, query and fragment of that origin.
    {"https://app.orvane.com/", "https://app.orvane.com/", true},
    {"https://app.orvane.com/", "https://app.orvane.com/dashboard?tab=1#top", true},
    {"https://app.orvane.com/", "https://APP.orvane.com:443/dashboard", true},
    {"https://app.orvane.com/", "http://app.orvane.com/dashboard", false},
    {"https://app.orvane.com/", "https://app.orvane.com:8443/dashboard", false},
    {"https://app.orvane.com/", "https://app.orvane.com.evil.example/", false},
    {"https://app.orvane.com/", "https://user:pw@app.orvane.com/", true},
    {"https://app.orvane.com/*", "https://app.orvane.com/a/b/c", true},
    {"https://app.orvane.com/*", "https://evil.example/app.orvane.com/", false},
    // Without a path the pathname is a wildcard too.
    {"http://localhost:3000", "http://localhost:3000/dashboard", true},
    {"http://localhost:3000", "http://localhost:3001/dashboard", false},
    {"http://localhost:3000", "https://localhost:3000/dashboard", false},
    {"http://localhost:3000/*", "http://localhost:3000/", true},
    {"http://localhost:3000/*", "http://localhost:3001/", false},
    {"http://localhost:3000/*", "http://127.0.0.1:3000/", false},
    // A pattern that names a path keeps it, and only search and hash open up.
    {"https://app.orvane.com/dashboard", "https://app.orvane.com/dashboard?x=1#y", true},
    {"https://app.orvane.com/dashboard", "https://app.orvane.com/dashboard/x", false},
    {"https://*.orvane.com/*", "https://api.orvane.com/v1", true},
    {"https://*.orvane.com/*", "https://orvane.com/v1", false},
    {"https://app.orvane.com/?tab=1", "https://app.orvane.com/anything?tab=1", true},
    {"https://app.orvane.com/?tab=1", "https://app.orvane.com/anything?tab=2", false},
};

TEST(RemoteUrlPattern, matches_remote_pages_as_grants_intend) {
    for (const auto& test : kGrantCases) {
        const auto pattern = RemoteUrlPattern::parse(test.pattern);
        ASSERT_TRUE(pattern) << test.pattern << ": " << pattern.error().message;
        const auto url = Url::parse(test.url);
        ASSERT_TRUE(url) << test.url;
        EXPECT_EQ(pattern->matches(*url), test.matches) << test.pattern << " against " << test.url;
    }
}

TEST(RemoteUrlPattern, keeps_the_text_as_written_for_display) {
    const auto pattern = RemoteUrlPattern::parse("https://App.Orvane.com/");
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->text(), "https://App.Orvane.com/");
    EXPECT_EQ(pattern->pattern().hostname(), "app.orvane.com");
    EXPECT_EQ(pattern->pattern().pathname(), "*");
    EXPECT_EQ(pattern->pattern().search(), "*");
    EXPECT_EQ(pattern->pattern().hash(), "*");
}

TEST(RemoteUrlPattern, rejects_texts_that_are_not_absolute_patterns) {
    for (std::string_view text : {"app.orvane.com", "/dashboard", "https://app.orvane.com/(",
                                  "https://app.orvane.com:99999/", "https://exa mple.com/"}) {
        const auto pattern = RemoteUrlPattern::parse(text);
        ASSERT_FALSE(pattern) << text;
        EXPECT_EQ(pattern.error().kind, orvane::url::kUrlPatternTypeError) << text;
    }
}

TEST(UrlPattern, exec_reports_named_and_numbered_groups) {
    const auto pattern = UrlPattern::create("https://:sub.orvane.com/users/:id(\\d+)/*");
    ASSERT_TRUE(pattern) << pattern.error().message;
    const auto result = pattern->exec(std::string("https://api.orvane.com/users/42/files/a.txt"));
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->has_value());
    const auto& match = **result;
    EXPECT_EQ(match.hostname.groups, (decltype(match.hostname.groups){{"sub", "api"}}));
    EXPECT_EQ(match.pathname.groups, (decltype(match.pathname.groups){{"id", "42"}, {"0", "files/a.txt"}}));
    EXPECT_EQ(match.pathname.input, "/users/42/files/a.txt");
    EXPECT_FALSE(pattern->test(*Url::parse("https://api.orvane.com/users/abc/x")));
}

TEST(UrlPattern, normalizes_component_patterns) {
    const auto pattern = UrlPattern::create(UrlPatternInit{.protocol = "https:",
                                                           .hostname = "Example.COM",
                                                           .port = "443",
                                                           .pathname = "/a b/:id?",
                                                           .search = "?q=*"});
    ASSERT_TRUE(pattern) << pattern.error().message;
    EXPECT_EQ(pattern->protocol(), "https");
    EXPECT_EQ(pattern->hostname(), "example.com");
    EXPECT_EQ(pattern->port(), "");
    EXPECT_EQ(pattern->pathname(), "/a%20b/:id?");
    EXPECT_EQ(pattern->search(), "q=*");
    EXPECT_EQ(pattern->username(), "*");
}

TEST(UrlPattern, relative_patterns_resolve_against_a_base_url) {
    const auto pattern = UrlPattern::create("../files/:name", "https://app.orvane.com/a/b/c");
    ASSERT_TRUE(pattern) << pattern.error().message;
    EXPECT_EQ(pattern->pathname(), "/a/files/:name");
    EXPECT_TRUE(pattern->test(*Url::parse("https://app.orvane.com/a/files/x")));
    EXPECT_FALSE(UrlPattern::create("/files/:name"));
}

TEST(UrlPattern, ignore_case_applies_to_path_search_and_hash_only) {
    const auto pattern =
        UrlPattern::create("https://example.com/Dashboard?Tab=1", std::nullopt, {.ignore_case = true});
    ASSERT_TRUE(pattern);
    EXPECT_TRUE(pattern->test(*Url::parse("https://EXAMPLE.com/dashboard?tab=1")));
    const auto strict = UrlPattern::create("https://example.com/Dashboard");
    EXPECT_FALSE(strict->test(*Url::parse("https://example.com/dashboard")));
}

TEST(UrlPattern, match_errors_only_where_javascript_throws) {
    const auto pattern = UrlPattern::create(UrlPatternInit{.pathname = "/x"});
    ASSERT_TRUE(pattern);
    const auto with_base = pattern->test(UrlPatternInit{.pathname = "/x"}, "https://example.com");
    ASSERT_FALSE(with_base);
    EXPECT_EQ(with_base.error().kind, orvane::url::kUrlPatternTypeError);
    EXPECT_EQ(pattern->test(std::string("not a url")), false);
    EXPECT_EQ(pattern->test(std::string("/x"), "https://example.com"), true);
    EXPECT_EQ(pattern->test(UrlPatternInit{.port = "not a port"}), false);
}

} // namespace

#include "url/percent_encode.h"
#include "url/search_params.h"
#include "url/url.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using orvane::url::Url;

struct Serialization {
    std::string_view input;
    std::string_view base; // empty: none
    std::string_view href;
};

// The rules the shell leans on: updater templates keep their braces in a query but
// not in a path, origins drop default ports, and legacy IPv4 forms normalize.
constexpr Serialization kSerializations[] = {
    {"https://releases.orvane.com/{{target}}/{{arch}}?v={{current_version}}", "",
     "https://releases.orvane.com/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D?v={{current_version}}"},
    {"HTTPS://App.Orvane.COM:443/dashboard", "", "https://app.orvane.com/dashboard"},
    {"http://localhost:3000", "", "http://localhost:3000/"},
    {"ws://example.com:80/socket", "", "ws://example.com/socket"},
    {"https://example.com:80/", "", "https://example.com:80/"},
    {"http://0x7f.1/", "", "http://127.0.0.1/"},
    {"http://2130706433/", "", "http://127.0.0.1/"},
    {"http://0177.0.0.01/", "", "http://127.0.0.1/"},
    {"http://[0:0::1]:8080/a", "", "http://[::1]:8080/a"},
    {"http://[::ffff:192.168.0.1]/", "", "http://[::ffff:c0a8:1]/"},
    {"https://münchen.de/", "", "https://xn--mnchen-3ya.de/"},
    {"http://example.com/a/./b/../c/%2e%2E/d", "", "http://example.com/a/d"},
    {"http://example.com/a b?c d#e f", "", "http://example.com/a%20b?c%20d#e%20f"},
    {"http://example.com/?it's", "", "http://example.com/?it%27s"},
    {"orvane://open/settings?it's", "", "orvane://open/settings?it's"},
    {"ORVANE:Path", "", "orvane:Path"},
    {"  https://a.example/\n x\t ", "", "https://a.example/%20x"},
    {"file:///C:/Users/../x", "", "file:///C:/x"},
    {"file://localhost/etc/hosts", "", "file:///etc/hosts"},
    {"file:c:\\dir\\file", "", "file:///c:/dir/file"},
    {"../d?x#y", "https://app.orvane.com/a/b/c", "https://app.orvane.com/a/d?x#y"},
    {"//cdn.example/x", "https://app.orvane.com/a", "https://cdn.example/x"},
    {"?q", "https://app.orvane.com/a?old#frag", "https://app.orvane.com/a?q"},
    {"#only", "mailto:someone@example.com", "mailto:someone@example.com#only"},
    {"/..//x", "sc://h/", "sc://h//x"},
    {"sc:/..//x", "", "sc:/.//x"},
};

TEST(Url, serializes_inputs_the_way_the_url_standard_does) {
    for (const auto& test : kSerializations) {
        std::optional<Url> base;
        if (!test.base.empty())
            base = *Url::parse(test.base);
        const auto url = Url::parse(test.input, base ? &*base : nullptr);
        ASSERT_TRUE(url) << test.input << ": " << url.error().message;
        EXPECT_EQ(url->href(), test.href) << test.input;
        // A serialization is a fixed point of parsing.
        EXPECT_EQ(Url::parse(url->href())->href(), url->href()) << test.input;
    }
}

struct Failure {
    std::string_view input;
    std::string_view base;
    std::string_view message;
};

constexpr Failure kFailures[] = {
    {"/dashboard", "", "relative URL without a base"},
    {"dashboard", "mailto:someone@example.com", "relative URL with a cannot-be-a-base base"},
    {"http://", "", "empty host"},
    {"http://user@/x", "", "empty host"},
    {"http://a:65536/", "", "invalid port number"},
    {"http://a:8x/", "", "invalid port number"},
    {"http://1.2.3.256/", "", "invalid IPv4 address"},
    {"http://1.2.3.4.5/", "", "invalid IPv4 address"},
    {"http://[::1/", "", "invalid IPv6 address"},
    {"http://[1:2:3:4:5:6:7:8:9]/", "", "invalid IPv6 address"},
    {"http://a<b/", "", "invalid domain character"},
    {"sc://a b/", "", "invalid domain character"},
    {"http://x\u200dy/", "", "invalid international domain name"},
};

TEST(Url, reports_parse_failures_with_the_texts_pages_see) {
    for (const auto& test : kFailures) {
        std::optional<Url> base;
        if (!test.base.empty())
            base = *Url::parse(test.base);
        const auto url = Url::parse(test.input, base ? &*base : nullptr);
        ASSERT_FALSE(url) << test.input << " parsed as " << url->href();
        EXPECT_EQ(url.error().message, test.message) << test.input;
    }
}

TEST(Url, getters_return_each_component_of_a_full_url) {
    const auto url = *Url::parse("https://user:pa%20ss@Sub.Example.com:8443/p/a/t/h?query=1#frag");
    EXPECT_EQ(url.protocol(), "https:");
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.username(), "user");
    EXPECT_EQ(url.password(), "pa%20ss");
    EXPECT_EQ(url.host(), "sub.example.com:8443");
    EXPECT_EQ(url.hostname(), "sub.example.com");
    EXPECT_EQ(url.port(), "8443");
    EXPECT_EQ(url.port_number(), 8443);
    EXPECT_EQ(url.pathname(), "/p/a/t/h");
    EXPECT_EQ(url.search(), "?query=1");
    EXPECT_EQ(url.hash(), "#frag");
    EXPECT_EQ(url.origin(), "https://sub.example.com:8443");
    EXPECT_EQ(url.href_without_fragment(), "https://user:pa%20ss@sub.example.com:8443/p/a/t/h?query=1");
    EXPECT_TRUE(url.is_special());
    EXPECT_TRUE(url.has_host());
    EXPECT_FALSE(url.has_opaque_path());
}

TEST(Url, distinguishes_an_empty_query_and_fragment_from_absent_ones) {
    const auto empty = *Url::parse("https://a.example/?#");
    EXPECT_EQ(empty.search(), "");
    EXPECT_EQ(empty.query(), std::optional<std::string_view>(""));
    EXPECT_EQ(empty.fragment(), std::optional<std::string_view>(""));
    const auto absent = *Url::parse("https://a.example/");
    EXPECT_FALSE(absent.query());
    EXPECT_FALSE(absent.fragment());
    EXPECT_NE(empty, absent);
}

TEST(Url, origin_is_a_tuple_only_for_network_schemes_and_blobs_of_them) {
    EXPECT_EQ(Url::parse("http://localhost:3000/x")->origin(), "http://localhost:3000");
    EXPECT_EQ(Url::parse("blob:https://app.orvane.com:443/uuid")->origin(), "https://app.orvane.com");
    EXPECT_EQ(Url::parse("blob:file:///x")->origin(), "null");
    EXPECT_EQ(Url::parse("file:///etc/hosts")->origin(), "null");
    EXPECT_EQ(Url::parse("orvane://open")->origin(), "null");
}

TEST(Url, port_or_known_default_falls_back_to_the_scheme_default) {
    EXPECT_EQ(Url::parse("https://a.example/")->port_or_known_default(), 443);
    EXPECT_EQ(Url::parse("http://a.example:8080/")->port_or_known_default(), 8080);
    EXPECT_EQ(Url::parse("ftp://a.example/")->port_or_known_default(), 21);
    EXPECT_EQ(Url::parse("orvane://a/")->port_or_known_default(), std::nullopt);
    EXPECT_EQ(Url::parse("https://a.example/")->port_number(), std::nullopt);
}

TEST(Url, setters_follow_the_standard_including_values_they_ignore) {
    auto url = *Url::parse("http://example.net:8080/path?q#f");
    url.set_protocol("https");
    EXPECT_EQ(url.href(), "https://example.net:8080/path?q#f");
    url.set_protocol("orvane"); // special to non-special is refused
    EXPECT_EQ(url.protocol(), "https:");
    url.set_port("443"); // the default port is dropped
    EXPECT_EQ(url.href(), "https://example.net/path?q#f");
    url.set_host("example.com:8443/ignored");
    EXPECT_EQ(url.host(), "example.com:8443");
    url.set_hostname("example.org:1"); // ":" invalidates a hostname
    EXPECT_EQ(url.hostname(), "example.com");
    url.set_pathname("/a b/{x}");
    EXPECT_EQ(url.pathname(), "/a%20b/%7Bx%7D");
    url.set_search("?{x}=1");
    EXPECT_EQ(url.search(), "?{x}=1");
    url.set_hash("");
    EXPECT_EQ(url.href(), "https://example.com:8443/a%20b/%7Bx%7D?{x}=1");
    url.set_username("us er");
    url.set_password("p@ss");
    EXPECT_EQ(url.href(), "https://us%20er:p%40ss@example.com:8443/a%20b/%7Bx%7D?{x}=1");

    auto opaque = *Url::parse("mailto:someone@example.com");
    opaque.set_pathname("/other");
    opaque.set_host("example.com");
    EXPECT_EQ(opaque.href(), "mailto:someone@example.com");

    auto file = *Url::parse("file:///tmp/x");
    file.set_username("user");
    file.set_port("80");
    EXPECT_EQ(file.href(), "file:///tmp/x");

    EXPECT_FALSE(url.set_href("not a url"));
    EXPECT_EQ(url.host(), "example.com:8443");
    EXPECT_TRUE(url.set_href("orvane://deep/link"));
    EXPECT_EQ(url.href(), "orvane://deep/link");
}

TEST(PercentEncoding, decodes_valid_escapes_and_keeps_stray_percent_signs) {
    EXPECT_EQ(orvane::url::percent_decode("a%20b%2Fc%zz%4"), "a b/c%zz%4");
    EXPECT_EQ(orvane::url::percent_decode("%E2%80%A0"), "\u2020");
    EXPECT_EQ(orvane::url::percent_encode("a b/é", orvane::url::EncodeSet::Component), "a%20b%2F%C3%A9");
}

TEST(FormUrlencoded, parses_pairs_like_url_search_params) {
    const auto pairs = orvane::url::parse_form_urlencoded("a=1&b=%20x+y&&c&=d&a=2&bad=%FF");
    const orvane::url::QueryPairs expected = {{"a", "1"}, {"b", " x y"}, {"c", ""},
                                              {"", "d"},  {"a", "2"},    {"bad", "\uFFFD"}};
    EXPECT_EQ(pairs, expected);
}

TEST(FormUrlencoded, serializes_with_plus_for_space_and_the_form_encode_set) {
    const orvane::url::QueryPairs pairs = {{"a b&c", "d=e/é~*"}, {"x", ""}};
    EXPECT_EQ(orvane::url::serialize_form_urlencoded(pairs), "a+b%26c=d%3De%2F%C3%A9%7E*&x=");
}

TEST(SearchParams, reads_and_edits_the_query_of_a_url) {
    auto params = orvane::url::SearchParams::from_url(*Url::parse("orvane://open?tab=2&id=7&tab=3"));
    EXPECT_EQ(params.get("tab"), "2");
    EXPECT_EQ(params.get_all("tab"), (std::vector<std::string>{"2", "3"}));
    EXPECT_FALSE(params.get("missing"));
    params.set("tab", "9");
    EXPECT_EQ(params.to_string(), "tab=9&id=7");
    params.append("b", "1");
    params.remove("id");
    params.append("\U0001F600", "emoji");
    params.append("\uFFFD", "bmp");
    params.sort();
    // UTF-16 order: the surrogate pair of U+1F600 sorts before U+FFFD.
    EXPECT_EQ(params.to_string(), "b=1&tab=9&%F0%9F%98%80=emoji&%EF%BF%BD=bmp");
}

} // namespace

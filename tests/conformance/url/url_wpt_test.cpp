// The WPT URL data: urltestdata.json, setters_tests.json and percent-encoding.json,
// every case.

#include "conformance/url/wpt_json.h"
#include "url/search_params.h"
#include "url/url.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using orvane::url::Url;

// Inputs of urltestdata.json this parser deliberately does not follow, with the reason.
// Kept empty while every case passes; an entry here must say why.
struct Unsupported {
    // Matched against the input alone, so an entry covers every case with that input, whatever its
    // base.
    const char* input;
    const char* reason;
};
const std::vector<Unsupported> kUnsupportedUrlInputs = {};

// Asked only after a case has mismatched, so an entry whose case passes has no effect.
bool is_unsupported(const std::string& input) {
    for (const auto& entry : kUnsupportedUrlInputs) {
        if (input == entry.input)
            return true;
    }
    return false;
}

// An unknown name gives a text that will not equal an expected value, so a new getter in the data
// shows up as a mismatch that names it.
std::string getter(const Url& url, const std::string& name) {
    if (name == "href")
        return url.href();
    if (name == "origin")
        return url.origin();
    if (name == "protocol")
        return url.protocol();
    if (name == "username")
        return url.username();
    if (name == "password")
        return url.password();
    if (name == "host")
        return url.host();
    if (name == "hostname")
        return url.hostname();
    if (name == "port")
        return url.port();
    if (name == "pathname")
        return url.pathname();
    if (name == "search")
        return url.search();
    if (name == "hash")
        return url.hash();
    // Parsed from the URL on each call, which checks the query after a round trip through the list
    // of parameters.
    if (name == "searchParams")
        return orvane::url::SearchParams::from_url(url).to_string();
    return "<unknown getter " + name + ">";
}

// Results are not looked at: a refused value is a normal case, and the expected getters tell
// whether it took effect. A name without a branch leaves the URL as it is.
void set(Url& url, const std::string& name, const std::string& value) {
    if (name == "href")
        (void)url.set_href(value);
    else if (name == "protocol")
        url.set_protocol(value);
    else if (name == "username")
        url.set_username(value);
    else if (name == "password")
        url.set_password(value);
    else if (name == "host")
        url.set_host(value);
    else if (name == "hostname")
        url.set_hostname(value);
    else if (name == "port")
        url.set_port(value);
    else if (name == "pathname")
        url.set_pathname(value);
    else if (name == "search")
        url.set_search(value);
    else if (name == "hash")
        url.set_hash(value);
}

// Returns a description of the first mismatch, or none when the case passes.
std::optional<std::string> run_url_case(const json& test) {
    const std::string input = test.at("input").get<std::string>();
    std::optional<Url> base;
    // A null base means the input is parsed on its own, with a null pointer passed to Url::parse.
    if (test.at("base").is_string()) {
        auto parsed = Url::parse(test.at("base").get<std::string>());
        if (!parsed)
            return "base does not parse: " + parsed.error().message;
        base = *parsed;
    }
    auto result = Url::parse(input, base ? &*base : nullptr);
    if (test.value("failure", false)) {
        if (result)
            return "parsed as " + result->href() + " but must fail";
        // Empty when the case says nothing about other bases; then failing against the given one
        // is all that is asked.
        const std::string relative_to = test.value("relativeTo", "");
        if (relative_to.empty())
            return std::nullopt;
        // Such an input parses against some base without an opaque path; the same-scheme
        // relative forms ("http:@/x") need a base of their scheme.
        bool parses = false;
        for (const char* text : {"http://example.org/dir/file?q#f", "https://example.org/dir/file?q#f"}) {
            const auto hierarchical = Url::parse(text);
            parses = parses || Url::parse(input, &*hierarchical).has_value();
        }
        if (!parses)
            return "does not parse against a hierarchical base";
        // Any other non-empty value asks only for one of the bases above. This one must also
        // accept a base whose path is opaque, such as "sc:opaque".
        if (relative_to == "any-base") {
            const auto opaque = Url::parse("sc:opaque?q#f");
            if (!Url::parse(input, &*opaque))
                return "does not parse against an opaque-path base";
        }
        return std::nullopt;
    }
    if (!result)
        return "failed with \"" + result.error().message + "\"";
    for (const char* name : {"href", "origin", "protocol", "username", "password", "host", "hostname", "port",
                             "pathname", "search", "hash", "searchParams"}) {
        // Only the getters a case lists are compared, as some cases leave members out.
        if (!test.contains(name))
            continue;
        const std::string expected = test.at(name).get<std::string>();
        const std::string actual = getter(*result, name);
        if (actual != expected)
            return std::string(name) + " is \"" + actual + "\", expected \"" + expected + "\"";
    }
    // The serialization parses to itself.
    const auto reparsed = Url::parse(result->href());
    // Parsed without a base, so the serialization must itself hold whatever the first parse took
    // from one.
    if (!reparsed || reparsed->href() != result->href())
        return "href does not parse back to itself";
    return std::nullopt;
}

TEST(WptUrlTestData, every_case_parses_or_fails_as_expected) {
    const auto data = orvane::test::load_wpt_json("urltestdata.json");
    if (!data)
        GTEST_SKIP() << "WPT data absent: " << ORVANE_CONFORMANCE_DIR << "/wpt/urltestdata.json";
    ASSERT_TRUE(data->is_array()) << "urltestdata.json is not a JSON array";
    int total = 0;
    int passed = 0;
    for (const auto& test : *data) {
        // Entries that are plain strings are remarks between the cases and are not counted.
        if (!test.is_object())
            continue;
        ++total;
        const std::string input = test.at("input").get<std::string>();
        const auto mismatch = run_url_case(test);
        if (!mismatch) {
            ++passed;
            continue;
        }
        // A listed input stays out of the failures but is still missing from the passed count.
        if (!is_unsupported(input))
            ADD_FAILURE() << "input \"" << input << "\" base " << test.at("base").dump() << ": " << *mismatch;
    }
    std::printf("urltestdata: %d/%d passed\n", passed, total);
    EXPECT_GT(total, 0);
}

TEST(WptUrlSetters, every_setter_case_gives_the_expected_getters) {
    const auto data = orvane::test::load_wpt_json("setters_tests.json");
    if (!data)
        GTEST_SKIP() << "WPT data absent: " << ORVANE_CONFORMANCE_DIR << "/wpt/setters_tests.json";
    ASSERT_TRUE(data->is_object()) << "setters_tests.json is not a JSON object";
    int total = 0;
    int passed = 0;
    for (const auto& [attribute, cases] : data->items()) {
        // Each other key is the name of a setter with its list of cases; this one holds prose.
        if (attribute == "comment")
            continue;
        for (const auto& test : cases) {
            ++total;
            const std::string href = test.at("href").get<std::string>();
            const std::string value = test.at("new_value").get<std::string>();
            auto url = Url::parse(href);
            if (!url) {
                // Counted in the total but not as passed, because no setter could be tried.
                ADD_FAILURE() << attribute << ": href \"" << href << "\" does not parse";
                continue;
            }
            set(*url, attribute, value);
            bool ok = true;
            // One setter can change several getters: a new host shows in href, and perhaps in
            // hostname and port. Each one the case names is checked, and each mismatch is
            // reported.
            for (const auto& [name, expected] : test.at("expected").items()) {
                const std::string actual = getter(*url, name);
                if (actual != expected.get<std::string>()) {
                    ok = false;
                    ADD_FAILURE() << "set " << attribute << " of \"" << href << "\" to \"" << value
                                  << "\": " << name << " is \"" << actual << "\", expected "
                                  << expected.dump();
                }
            }
            // The case counts once, however many of its getters were compared.
            passed += ok ? 1 : 0;
        }
    }
    std::printf("setters_tests: %d/%d passed\n", passed, total);
    EXPECT_GT(total, 0);
}

// Runs each input through the query of a URL. The dagger U+2020 is E2 80 A0 in UTF-8, so search()
// must give "?%E2%80%A0".
TEST(WptPercentEncoding, utf8_query_encoding_matches_every_case) {
    const auto data = orvane::test::load_wpt_json("percent-encoding.json");
    if (!data)
        GTEST_SKIP() << "WPT data absent: " << ORVANE_CONFORMANCE_DIR << "/wpt/percent-encoding.json";
    ASSERT_TRUE(data->is_array()) << "percent-encoding.json is not a JSON array";
    int total = 0;
    int passed = 0;
    for (const auto& test : *data) {
        // Skips remarks and cases with no UTF-8 output. Outputs listed for other encodings are not
        // compared, since the parse call here names no encoding.
        if (!test.is_object() || !test.at("output").contains("utf-8"))
            continue;
        ++total;
        const std::string input = test.at("input").get<std::string>();
        const std::string expected = test.at("output").at("utf-8").get<std::string>();
        // The input is appended raw, so the parser does all the encoding. A "#" in it would end
        // the query and begin the fragment.
        const auto url = Url::parse("https://doesnotmatter.invalid/?" + input);
        if (!url) {
            ADD_FAILURE() << "\"" << input << "\" does not parse";
            continue;
        }
        // search() keeps the question mark, so it is put before the expected text too.
        if (url->search() == "?" + expected)
            ++passed;
        else
            ADD_FAILURE() << "\"" << input << "\": search is \"" << url->search() << "\", expected \"?"
                          << expected << "\"";
    }
    std::printf("percent-encoding (utf-8): %d/%d passed\n", passed, total);
    EXPECT_GT(total, 0);
}

} // namespace

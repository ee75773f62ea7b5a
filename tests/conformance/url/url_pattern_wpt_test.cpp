// The WPT URLPattern data (urlpatterntestdata.json), every case, checked the way WPT's
// urlpatterntests.js checks it.

#include "conformance/url/wpt_json.h"
#include "url/url.h"
#include "url/url_pattern.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using orvane::url::Url;
using orvane::url::UrlPattern;
using orvane::url::UrlPatternComponentResult;
using orvane::url::UrlPatternInit;
using orvane::url::UrlPatternInput;
using orvane::url::UrlPatternOptions;
using orvane::url::UrlPatternResult;

// Cases this implementation deliberately does not follow, by the JSON text of their
// "pattern" member, with the reason. Kept empty while every case passes.
struct Unsupported {
    // Compared with the dump() text of the case's "pattern" array, so an entry must be written as
    // nlohmann prints it: no spaces and object keys in alphabetical order, for instance
    // [{"hostname":"a","protocol":"b"}].
    const char* pattern;
    const char* reason;
};
// An entry only silences the failure of a case that already mismatched. Such a case still counts
// in the total and not among the passed ones, so the printed figures show it.
const std::vector<Unsupported> kUnsupportedPatterns = {};

// Each name must also be a key of kEarlier in run_pattern_case, where at() throws for a name it
// lacks. The order decides which mismatch is reported first.
constexpr std::array<const char*, 8> kComponents = {"protocol", "username", "password", "hostname",
                                                    "port",     "pathname", "search",   "hash"};

// Returns a reference into init, which has to outlive it. A name outside the first seven falls
// through to hash, so callers pass names from kComponents only.
const std::optional<std::string>& init_member(const UrlPatternInit& init, const std::string& name) {
    if (name == "protocol")
        return init.protocol;
    if (name == "username")
        return init.username;
    if (name == "password")
        return init.password;
    if (name == "hostname")
        return init.hostname;
    if (name == "port")
        return init.port;
    if (name == "pathname")
        return init.pathname;
    if (name == "search")
        return init.search;
    return init.hash;
}

// Same mapping for the compiled pattern. The getters must return references to strings the pattern
// keeps, because a temporary would be gone before the caller compares it.
const std::string& pattern_member(const UrlPattern& pattern, const std::string& name) {
    if (name == "protocol")
        return pattern.protocol();
    if (name == "username")
        return pattern.username();
    if (name == "password")
        return pattern.password();
    if (name == "hostname")
        return pattern.hostname();
    if (name == "port")
        return pattern.port();
    if (name == "pathname")
        return pattern.pathname();
    if (name == "search")
        return pattern.search();
    return pattern.hash();
}

// Same mapping for an exec() result, with the same fall-through to hash. The reference is good for
// as long as the result lives.
const UrlPatternComponentResult& result_member(const UrlPatternResult& result, const std::string& name) {
    if (name == "protocol")
        return result.protocol;
    if (name == "username")
        return result.username;
    if (name == "password")
        return result.password;
    if (name == "hostname")
        return result.hostname;
    if (name == "port")
        return result.port;
    if (name == "pathname")
        return result.pathname;
    if (name == "search")
        return result.search;
    return result.hash;
}

// The value of a URL getter as the harness reads it for a base URL's component.
std::string base_component(const Url& base, const std::string& name) {
    // The scheme comes without the colon that a URL's protocol getter adds, which is how a pattern
    // component spells it: "https", not "https:".
    if (name == "protocol")
        return std::string(base.scheme());
    if (name == "hostname")
        return base.hostname();
    if (name == "port")
        return base.port();
    if (name == "pathname")
        return base.pathname();
    if (name == "search") {
        // Drops the leading question mark, so "?q=1" gives "q=1". The empty case is tested first
        // because a lone substr(1) on an empty string throws.
        const std::string search = base.search();
        return search.empty() ? search : search.substr(1);
    }
    if (name == "hash") {
        // The same for the fragment: "#top" gives "top", and an absent one stays empty.
        const std::string hash = base.hash();
        return hash.empty() ? hash : hash.substr(1);
    }
    // Reached for username and password, which the caller does not take from a base URL.
    return "";
}

// A case without the key is treated like one with an empty list, so optional members of the data
// need no check at the call.
bool listed(const json& test, const char* key, const std::string& component) {
    if (!test.contains(key))
        return false;
    for (const auto& item : test.at(key)) {
        if (item.get<std::string>() == component)
            return true;
    }
    return false;
}

// Maps the JSON argument list onto the create() overloads the way the JavaScript constructor tells
// its own apart, by the type of the second argument.
orvane::Result<UrlPattern> construct(const json& arguments) {
    if (arguments.empty())
        return UrlPattern::create(UrlPatternInit{});
    const json& input = arguments.at(0);
    std::optional<std::string> base_url;
    UrlPatternOptions options;
    // A string here is the base URL, and options may follow as the third argument. An object is
    // the options themselves. Any other type leaves both at their defaults.
    if (arguments.size() > 1) {
        if (arguments.at(1).is_string()) {
            base_url = arguments.at(1).get<std::string>();
            if (arguments.size() > 2 && arguments.at(2).is_object())
                options.ignore_case = arguments.at(2).value("ignoreCase", false);
        } else if (arguments.at(1).is_object()) {
            // The (input, options) overload; a third argument is ignored.
            options.ignore_case = arguments.at(1).value("ignoreCase", false);
        }
    }
    if (input.is_string()) {
        // The string_view looks into base_url, a local that stays alive until create() returns.
        return UrlPattern::create(input.get<std::string>(),
                                  base_url ? std::optional<std::string_view>(*base_url) : std::nullopt,
                                  options);
    }
    // The init overload called below takes no base argument, so the TypeError that JavaScript
    // throws for this pair is made here. Without it, cases that expect "error" for such arguments
    // would see the base quietly ignored.
    if (base_url)
        return orvane::make_error("TypeError: a base URL with a URLPatternInit",
                                  orvane::url::kUrlPatternTypeError);
    return UrlPattern::create(orvane::test::to_pattern_init(input), options);
}

// Returns a description of the first mismatch, or none when the case passes. It checks the
// constructor, then each component's pattern string, then test() and exec() on the inputs.
std::optional<std::string> run_pattern_case(const json& test) {
    const json& arguments = test.at("pattern");
    auto pattern = construct(arguments);
    const json& expected_obj = test.contains("expected_obj") ? test.at("expected_obj") : json::object();
    if (expected_obj.is_string() && expected_obj.get<std::string>() == "error") {
        if (pattern)
            return std::string("constructor succeeded but must throw");
        // The kind counts as well as the failure: an error of another kind must not pass for the
        // expected throw.
        if (pattern.error().kind != orvane::url::kUrlPatternTypeError)
            return "constructor failed without a TypeError: " + pattern.error().message;
        return std::nullopt;
    }
    if (!pattern)
        return "constructor failed: " + pattern.error().message;

    // Expected component patterns, worked out as urlpatterntests.js does.
    std::optional<Url> base;
    // Points into the test's own JSON without a copy, and stays null when the pattern was given as
    // a string or with no arguments.
    const json* init_argument =
        !arguments.empty() && arguments.at(0).is_object() ? &arguments.at(0) : nullptr;
    // A baseURL inside the init comes before a second string argument, and an empty one counts as
    // no base. The result is dereferenced directly, so the base has to be a URL that parses; the
    // constructor has already succeeded at this point.
    if (init_argument != nullptr && init_argument->contains("baseURL") &&
        !init_argument->at("baseURL").get<std::string>().empty()) {
        base = *Url::parse(init_argument->at("baseURL").get<std::string>());
    } else if (arguments.size() > 1 && arguments.at(1).is_string()) {
        base = *Url::parse(arguments.at(1).get<std::string>());
    }
    static const std::map<std::string, std::vector<std::string>> kEarlier = {
        {"protocol", {}},
        {"hostname", {"protocol"}},
        {"port", {"protocol", "hostname"}},
        {"username", {}},
        {"password", {}},
        {"pathname", {"protocol", "hostname", "port"}},
        {"search", {"protocol", "hostname", "port", "pathname"}},
        {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
    };
    // The first rule that applies wins: the case's explicit value, the exactly-empty list, the
    // init's own non-empty value, an earlier init member, the base URL, and at last the wildcard.
    for (const std::string component : kComponents) {
        std::string expected;
        if (expected_obj.contains(component)) {
            expected = expected_obj.at(component).get<std::string>();
        } else if (listed(test, "exactly_empty_components", component)) {
            expected = "";
        } else if (init_argument != nullptr && init_argument->contains(component) &&
                   !init_argument->at(component).get<std::string>().empty()) {
            expected = init_argument->at(component).get<std::string>();
        } else if (init_argument != nullptr &&
                   std::any_of(
                       kEarlier.at(component).begin(), kEarlier.at(component).end(),
                       [&](const std::string& earlier) { return init_argument->contains(earlier); })) {
            // Only presence is asked for, so an earlier member given as an empty string still cuts
            // off the base, while an empty value of the component itself does not count above.
            expected = "*";
        } else if (base && component != "username" && component != "password") {
            // Credentials are not inherited from a base URL, so username and password go on to the
            // wildcard.
            expected = base_component(*base, component);
        } else {
            expected = "*";
        }
        const std::string& actual = pattern_member(*pattern, component);
        if (actual != expected)
            return "pattern " + component + " is \"" + actual + "\", expected \"" + expected + "\"";
    }

    // A case without inputs only describes the constructor and is finished here.
    if (!test.contains("inputs"))
        return std::nullopt;
    const json& inputs = test.at("inputs");
    // An empty inputs array stands for a call without arguments, which is the same as matching an
    // empty init.
    UrlPatternInput input = UrlPatternInit{};
    std::optional<std::string> input_base;
    if (!inputs.empty()) {
        if (inputs.at(0).is_string())
            input = inputs.at(0).get<std::string>();
        else
            input = orvane::test::to_pattern_init(inputs.at(0));
    }
    if (inputs.size() > 1)
        input_base = inputs.at(1).get<std::string>();
    // Views input_base, which therefore has to outlive both calls below.
    const auto base_view = input_base ? std::optional<std::string_view>(*input_base) : std::nullopt;

    // A missing expected_match becomes null, and as only an object means a match, such a case
    // expects none.
    const json expected_match = test.contains("expected_match") ? test.at("expected_match") : json();
    const auto tested = pattern->test(input, base_view);
    const auto executed = pattern->exec(input, base_view);
    if (expected_match.is_string() && expected_match.get<std::string>() == "error") {
        if (tested || executed)
            return std::string("test()/exec() succeeded but must throw");
        return std::nullopt;
    }
    // Both calls must work. The message is taken from the one that failed, test() first.
    if (!tested || !executed)
        return "test()/exec() failed: " + (tested ? executed.error().message : tested.error().message);
    if (*tested != expected_match.is_object())
        return std::string("test() returned ") + (*tested ? "true" : "false");
    if (!expected_match.is_object()) {
        // No match is a successful result that holds an empty optional, not an error.
        if (executed->has_value())
            return std::string("exec() matched but must not");
        return std::nullopt;
    }
    if (!executed->has_value())
        return std::string("exec() did not match");
    // The first dereference opens the Result and the second the optional match, both checked
    // above.
    const UrlPatternResult& result = **executed;

    // Without a list of its own, a match is expected to hand back the case's inputs unchanged.
    const json& expected_inputs = expected_match.contains("inputs") ? expected_match.at("inputs") : inputs;
    if (result.inputs.size() != expected_inputs.size())
        return "exec() inputs has " + std::to_string(result.inputs.size()) + " entries";
    for (size_t i = 0; i < result.inputs.size(); ++i) {
        const json& expected_input = expected_inputs.at(i);
        if (const auto* text = std::get_if<std::string>(&result.inputs[i])) {
            if (!expected_input.is_string() || *text != expected_input.get<std::string>())
                return "exec() inputs[" + std::to_string(i) + "] is \"" + *text + "\"";
            continue;
        }
        const auto& init = std::get<UrlPatternInit>(result.inputs[i]);
        for (const std::string component : kComponents) {
            const auto& actual = init_member(init, component);
            // Presence is compared both ways, so a component that exec() adds fails just like one
            // it drops. The base URL of an init is not compared, as kComponents does not hold it.
            const bool expected_present = expected_input.is_object() && expected_input.contains(component);
            if (actual.has_value() != expected_present ||
                (actual && *actual != expected_input.at(component).get<std::string>()))
                return "exec() inputs[" + std::to_string(i) + "]." + component + " differs";
        }
    }

    for (const std::string component : kComponents) {
        std::string expected_input;
        std::map<std::string, std::optional<std::string>> expected_groups;
        if (expected_match.contains(component)) {
            const json& expected = expected_match.at(component);
            expected_input = expected.at("input").get<std::string>();
            for (const auto& [name, value] : expected.at("groups").items()) {
                // A null group is one that took no part in the match, which differs from a group
                // that matched the empty string.
                expected_groups[name] =
                    value.is_null() ? std::nullopt : std::optional<std::string>(value.get<std::string>());
            }
        } else if (!listed(test, "exactly_empty_components", component)) {
            // A component the data leaves out is expected to be a wildcard that matched the empty
            // input, hence group "0" with "". An exactly-empty component has no wildcard and so no
            // groups.
            expected_groups["0"] = "";
        }
        const UrlPatternComponentResult& actual = result_member(result, component);
        if (actual.input != expected_input)
            return "exec() " + component + ".input is \"" + actual.input + "\", expected \"" +
                   expected_input + "\"";
        // Copied into a map so that the order of the groups does not matter in the comparison.
        std::map<std::string, std::optional<std::string>> actual_groups(actual.groups.begin(),
                                                                        actual.groups.end());
        if (actual_groups != expected_groups) {
            std::string text;
            for (const auto& [name, value] : actual_groups)
                text += name + "=" + (value ? "\"" + *value + "\"" : "undefined") + " ";
            return "exec() " + component + ".groups are { " + text + "}";
        }
    }
    return std::nullopt;
}

TEST(WptUrlPatternTestData, every_case_constructs_and_matches_as_expected) {
    const auto data = orvane::test::load_wpt_json("urlpatterntestdata.json");
    if (!data)
        GTEST_SKIP() << "WPT data absent: " << ORVANE_CONFORMANCE_DIR << "/wpt/urlpatterntestdata.json";
    // Text that is not valid JSON arrives as a discarded value, which is no array and so stops the
    // test here.
    ASSERT_TRUE(data->is_array()) << "urlpatterntestdata.json is not a JSON array";
    int total = 0;
    int passed = 0;
    for (const auto& test : *data) {
        ++total;
        const std::string pattern_text = test.at("pattern").dump();
        const auto mismatch = run_pattern_case(test);
        if (!mismatch) {
            ++passed;
            continue;
        }
        const bool unsupported =
            std::any_of(kUnsupportedPatterns.begin(), kUnsupportedPatterns.end(),
                        [&](const Unsupported& entry) { return pattern_text == entry.pattern; });
        if (!unsupported)
            ADD_FAILURE() << "pattern " << pattern_text << " inputs "
                          << (test.contains("inputs") ? test.at("inputs").dump() : "-") << ": " << *mismatch;
    }
    std::printf("urlpatterntestdata: %d/%d passed\n", passed, total);
    // Keeps an empty data file from passing unnoticed.
    EXPECT_GT(total, 0);
}

} // namespace

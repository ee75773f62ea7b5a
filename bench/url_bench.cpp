// URL parsing and URLPattern matching over the WPT inputs.
//
// Each benchmark reports "per_input": the mean time for one input, in seconds with an
// SI prefix (for example "180n" is 180 ns), alongside items_per_second.

#include "conformance/url/wpt_json.h"
#include "url/remote_url_pattern.h"
#include "url/url.h"
#include "url/url_pattern.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using orvane::url::Url;
using orvane::url::UrlPattern;
using orvane::url::UrlPatternInit;
using orvane::url::UrlPatternInput;

struct UrlInput {
    std::string input;
    std::shared_ptr<const Url> base;
    bool fails = false; // the data says the input does not parse
};

// Every urltestdata case, valid and invalid, with its base parsed ahead of time.
const std::vector<UrlInput>* url_inputs() {
    static const auto inputs = []() -> std::unique_ptr<std::vector<UrlInput>> {
        const auto data = orvane::test::load_wpt_json("urltestdata.json");
        if (!data || !data->is_array())
            return nullptr;
        auto list = std::make_unique<std::vector<UrlInput>>();
        for (const auto& test : *data) {
            if (!test.is_object())
                continue;
            UrlInput entry{test.at("input").get<std::string>(), nullptr, test.value("failure", false)};
            if (test.at("base").is_string()) {
                auto base = Url::parse(test.at("base").get<std::string>());
                if (!base)
                    continue; // an input against a base that does not parse is no case here
                entry.base = std::make_shared<const Url>(std::move(*base));
            }
            list->push_back(std::move(entry));
        }
        return list;
    }();
    return inputs.get();
}

struct PatternCase {
    std::shared_ptr<const UrlPattern> pattern;
    UrlPatternInput input;
    std::optional<std::string> base;
    // What the data expects of `test`; none where it expects a TypeError, which this
    // interface has no way to raise.
    std::optional<bool> matches;
};

// Every urlpatterntestdata case whose pattern compiles and that has inputs to match.
const std::vector<PatternCase>* pattern_cases() {
    static const auto cases = []() -> std::unique_ptr<std::vector<PatternCase>> {
        const auto data = orvane::test::load_wpt_json("urlpatterntestdata.json");
        if (!data || !data->is_array())
            return nullptr;
        auto list = std::make_unique<std::vector<PatternCase>>();
        for (const auto& test : *data) {
            const json& arguments = test.at("pattern");
            if (!test.contains("inputs"))
                continue;
            orvane::url::UrlPatternOptions options;
            std::optional<std::string> base_url;
            if (arguments.size() > 1 && arguments.at(1).is_string())
                base_url = arguments.at(1).get<std::string>();
            for (size_t i = 1; i < arguments.size(); ++i) {
                if (arguments.at(i).is_object())
                    options.ignore_case = arguments.at(i).value("ignoreCase", false);
            }
            auto pattern = arguments.empty() ? UrlPattern::create(UrlPatternInit{}, options)
                           : arguments.at(0).is_string()
                               ? UrlPattern::create(arguments.at(0).get<std::string>(), base_url, options)
                               : UrlPattern::create(orvane::test::to_pattern_init(arguments.at(0)), options);
            if (!pattern)
                continue;
            const json& inputs = test.at("inputs");
            PatternCase entry{std::make_shared<const UrlPattern>(std::move(*pattern)), UrlPatternInit{},
                              std::nullopt, std::nullopt};
            if (!test.contains("expected_match") || !test.at("expected_match").is_string())
                entry.matches = test.contains("expected_match") && test.at("expected_match").is_object();
            if (!inputs.empty())
                entry.input = inputs.at(0).is_string()
                                  ? UrlPatternInput(inputs.at(0).get<std::string>())
                                  : UrlPatternInput(orvane::test::to_pattern_init(inputs.at(0)));
            if (inputs.size() > 1)
                entry.base = inputs.at(1).get<std::string>();
            list->push_back(std::move(entry));
        }
        return list;
    }();
    return cases.get();
}

// Whether every input parses, or fails, as the data says; the count of those that do not.
size_t wrong_parses(const std::vector<UrlInput>& inputs) {
    size_t wrong = 0;
    for (const auto& entry : inputs)
        wrong += Url::parse(entry.input, entry.base.get()).has_value() == entry.fails;
    return wrong;
}

// Call it after the timed loop, when the iteration count is final. `inputs` is the number of items
// in one iteration. The counter flags multiply it by the iterations, divide by the time and invert
// the result: 500 inputs over 1000 iterations in 0.09 s give 180n.
void report_per_input(benchmark::State& state, size_t inputs) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * inputs));
    state.counters["per_input"] =
        benchmark::Counter(static_cast<double>(inputs),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_UrlParse_WptInputs(benchmark::State& state) {
    const auto* inputs = url_inputs();
    if (inputs == nullptr) {
        state.SkipWithError("WPT data absent: " ORVANE_CONFORMANCE_DIR "/wpt/urltestdata.json");
        return;
    }
    if (size_t wrong = wrong_parses(*inputs)) {
        state.SkipWithError((std::to_string(wrong) + " inputs parse otherwise than the data says").c_str());
        return;
    }
    for (auto _ : state) {
        for (const auto& entry : *inputs) {
            auto url = Url::parse(entry.input, entry.base.get());
            benchmark::DoNotOptimize(url);
        }
    }
    report_per_input(state, inputs->size());
}
BENCHMARK(BM_UrlParse_WptInputs);

// URLs of the kind the shell handles all day: its own origin, the local demo, deep links.
void BM_UrlParse_ShellUrls(benchmark::State& state) {
    const std::vector<std::string> inputs = {
        "https://app.orvane.com/dashboard",
        "https://app.orvane.com/dashboard/projects/42?tab=settings#members",
        "http://localhost:3000/dashboard",
        "orvane://open/project/42?from=mail",
        "https://releases.orvane.com/downloads/macos/latest.json",
        "ipc://localhost/plugin%3Anotification%7Cnotify",
    };
    for (const auto& input : inputs) {
        if (!Url::parse(input)) {
            state.SkipWithError(("does not parse: " + input).c_str());
            return;
        }
    }
    for (auto _ : state) {
        for (const auto& input : inputs) {
            auto url = Url::parse(input);
            benchmark::DoNotOptimize(url);
        }
    }
    report_per_input(state, inputs.size());
}
BENCHMARK(BM_UrlParse_ShellUrls);

// Runs `match` over every WPT pattern case per iteration.
template <typename Match>
void run_pattern_cases(benchmark::State& state, Match match) {
    const auto* cases = pattern_cases();
    if (cases == nullptr) {
        state.SkipWithError("WPT data absent: " ORVANE_CONFORMANCE_DIR "/wpt/urlpatterntestdata.json");
        return;
    }
    size_t wrong = 0;
    for (const auto& entry : *cases)
        wrong += entry.matches && entry.pattern->test(entry.input, entry.base) != *entry.matches;
    if (wrong) {
        state.SkipWithError((std::to_string(wrong) + " inputs match otherwise than the data says").c_str());
        return;
    }
    for (auto _ : state) {
        for (const auto& entry : *cases)
            benchmark::DoNotOptimize(match(entry));
    }
    report_per_input(state, cases->size());
}

void BM_UrlPattern_TestWptInputs(benchmark::State& state) {
    // Uses the same cases as the exec benchmark below, so the two per_input times can be compared
    // directly.
    run_pattern_cases(state, [](const PatternCase& c) { return c.pattern->test(c.input, c.base); });
}
BENCHMARK(BM_UrlPattern_TestWptInputs);

void BM_UrlPattern_ExecWptInputs(benchmark::State& state) {
    run_pattern_cases(state, [](const PatternCase& c) { return c.pattern->exec(c.input, c.base); });
}
BENCHMARK(BM_UrlPattern_ExecWptInputs);

// The grant check of a remote call: an already parsed page URL against grant patterns.
void BM_RemoteUrlPattern_MatchParsedUrl(benchmark::State& state) {
    std::vector<orvane::url::RemoteUrlPattern> patterns;
    for (const char* text :
         {"https://app.orvane.com/", "http://localhost:3000/*", "https://*.orvane.com/api/:v/*"}) {
        auto pattern = orvane::url::RemoteUrlPattern::parse(text);
        if (!pattern) {
            state.SkipWithError((std::string("the pattern does not parse: ") + text).c_str());
            return;
        }
        patterns.push_back(std::move(*pattern));
    }
    std::vector<Url> urls;
    for (const char* text : {"https://app.orvane.com/dashboard?tab=1", "http://localhost:3001/dashboard",
                             "https://api.orvane.com/api/v2/users"}) {
        auto url = Url::parse(text);
        if (!url) {
            state.SkipWithError((std::string("the URL does not parse: ") + text).c_str());
            return;
        }
        urls.push_back(std::move(*url));
    }
    // The first pattern takes its whole origin, the third the API path; the port differs
    // for the second.
    for (size_t p = 0; p < patterns.size(); ++p) {
        for (size_t u = 0; u < urls.size(); ++u) {
            if (patterns[p].matches(urls[u]) != (p == u && p != 1)) {
                state.SkipWithError("a grant pattern matches otherwise than it should");
                return;
            }
        }
    }
    for (auto _ : state) {
        for (const auto& pattern : patterns) {
            for (const auto& url : urls)
                benchmark::DoNotOptimize(pattern.matches(url));
        }
    }
    report_per_input(state, patterns.size() * urls.size());
}
BENCHMARK(BM_RemoteUrlPattern_MatchParsedUrl);

} // namespace

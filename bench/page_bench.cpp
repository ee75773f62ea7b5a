// Channel and event throughput in the real web view (WebKitGTK under a private Xvfb),
// each next to a bare evaluate_script loop on the same web view in the same run:
//
//   channel  a test command takes a channel argument and sends N messages from a worker
//            thread (so every send is posted to the main loop, as a streaming command's
//            are): short JSON, an 8 KB JSON string and 64 KB of bytes (both parked and
//            pulled back by the page's fetch);
//   event    the shell emits N events from the main thread to 1 and to 100 page
//            listeners of one event;
//   bare     the main thread evaluates many scripts of the same length as the shell's
//            script for one message or event, each calling a page function that counts.
//            Parked messages cost a fetch round trip on top of their script, so for them
//            the bare figure is a bound the evaluation alone would allow, not a target.
//
// The page counts arrivals and reports the time from arming to the last one.
// performance.now() ticks in whole milliseconds in WebKitGTK, so every figure times many
// messages. Each figure is the median of a few rounds, shell and bare interleaved.

#include "app_harness.h"
#include "desktop.h"

#include "event/events.h"
#include "event/scripts.h"
#include "ipc/args.h"
#include "ipc/channel.h"

#include "bench_stats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::e2e;
using nlohmann::json;

namespace {

using orvane::bench::median;

constexpr int kRounds = 5;
// Scripts per bare run; at some 10^4 evaluations a second that is over a second of work.
constexpr int kBareScripts = 20000;
constexpr size_t kJsonStringLength = 8200;
constexpr size_t kBytesSize = 64 * 1024;
// Page callback ids are random 32-bit numbers; sizes are computed with a 10-digit one.
constexpr uint32_t kWideCallbackId = 4000000000u;

// `bench.arm` starts a count; the arrival that completes it reports the elapsed time and
// how many arrivals failed their check. `benchCount` is the bare loop's trivial target.
constexpr const char* kPage =
    R"HTML(<!doctype html><html><head><meta charset='utf-8'><title>page bench</title>
<script src="/__e2e/report.js"></script><script>
window.bench = {
  arm(name, expected) { Object.assign(this, { name, expected, count: 0, bad: 0, t0: performance.now() }); },
  hit(good) {
    if (!good) this.bad++;
    if (++this.count === this.expected)
      e2eReport(this.name, { ms: performance.now() - this.t0, bad: this.bad });
  },
};
window.benchCount = () => bench.hit(true);
const internals = window.__VOSSA_INTERNALS__;
const valid = {
  short: (m) => typeof m.n === 'number',
  json8k: (m) => typeof m === 'string' && m.length === 8200,
  bytes64k: (m) => m instanceof ArrayBuffer && m.byteLength === 65536,
};
// Parked messages arrive after their fetch, so the end marker may come before them; the
// count is done when all n messages and the marker are in.
window.benchChannel = (name, kind, n) => {
  bench.arm(name, n + 1);
  const id = internals.transformCallback((m) => bench.hit(m.end ? m.index === n : valid[kind](m.message)));
  internals.invoke('plugin:notification|notify', { channel: '__CHANNEL__:' + id, kind, n })
    .catch((e) => e2eReport(name, { error: String(e) }));
};
window.benchListen = (event, count) => Promise.all(Array.from({ length: count }, () =>
  internals.invoke('plugin:event|listen',
                   { event, target: { kind: 'Any' }, handler: internals.transformCallback(() => bench.hit(true)) })));
</script></head><body><h1>page bench</h1></body></html>)HTML";

// Under the granted name "notification" (its shipped default grant allows "notify"):
// "notify" {channel, kind, n} sends n messages of `kind` from a worker thread, then answers;
// the channel ends when the worker lets go of it.
std::shared_ptr<Plugin> sender_plugin() {
    return PluginBuilder("notification")
        .invoke_handler([](ipc::Invoke& invoke) {
            if (invoke.command != "notify")
                return false;
            auto channel = ipc::channel_arg(invoke, "channel");
            auto kind = ipc::arg<std::string>(invoke, "kind");
            auto n = ipc::arg<uint32_t>(invoke, "n");
            if (!channel || !kind || !n) {
                invoke.resolver.reject(!channel ? channel.error() : !kind ? kind.error() : n.error());
                return true;
            }
            invoke.app().spawn(
                [channel = std::move(*channel), kind = *kind, n = *n, resolver = invoke.resolver] {
                    const json text = std::string(kJsonStringLength, 'x');
                    const std::string bytes(kBytesSize, '\x5a');
                    Result<void> sent;
                    for (uint32_t i = 0; i < n && sent; ++i) {
                        if (kind == "short")
                            sent = channel.send(json{{"n", i}});
                        else if (kind == "json8k")
                            sent = channel.send(text);
                        else
                            sent = channel.send_raw(bytes);
                    }
                    resolver.respond_with(sent);
                });
            return true;
        })
        .build();
}

// A script of exactly `length` bytes (when the call itself fits) that counts one arrival.
std::string bare_script(size_t length, int i) {
    std::string script = "window.benchCount(" + std::to_string(i) + ", '";
    const size_t rest = script.size() + 2 < length ? length - script.size() - 2 : 0;
    return script + std::string(rest, 'x') + "')";
}

struct Figure {
    std::string name;
    int n;
    std::function<void(const std::string& run)> shell; // starts the shell's run of n
    size_t script_length;                              // of the shell's script per message
    std::vector<double> shell_rates;
    std::vector<double> bare_rates;
};

} // namespace

int main() {
    PrivateDesktop desktop;
    if (auto error = desktop.start(); !error.empty()) {
        std::fprintf(stderr, "page_bench: %s\n", error.c_str());
        return 1;
    }
    AppHarness h({.page = "/page-bench.html",
                  .plugins = {sender_plugin()},
                  .limit = std::chrono::minutes(4),
                  .record_calls = false});
    if (!h.ok()) {
        std::fprintf(stderr, "page_bench: %s\n", h.error().c_str());
        return 1;
    }
    h.serve("/page-bench.html", kPage);

    auto evaluate = [&h](const std::string& script) { h.webview()->evaluate_script(script); };
    auto arm = [&](const std::string& run, int expected) {
        evaluate("bench.arm(" + json(run).dump() + ", " + std::to_string(expected) + ")");
    };
    auto channel = [&](const std::string& kind, int n) {
        return [&evaluate, kind, n](const std::string& run) {
            evaluate("benchChannel(" + json(run).dump() + ", '" + kind + "', " + std::to_string(n) + ")");
        };
    };
    bool emit_failed = false;
    auto events = [&](const std::string& event, int listeners, int n) {
        return [&, event, listeners, n](const std::string& run) {
            arm(run, n * listeners);
            for (int i = 0; i < n && !emit_failed; ++i)
                emit_failed = !event::emit(h.app(), event, json{{"n", i}});
        };
    };

    // The shell's per-message script lengths; the event ones need the listener ids.
    const std::string short_json = json{{"n", 5000}}.dump();
    const size_t fetch_length = ipc::channel_fetch_script(kWideCallbackId, 5000, 5000).size();
    std::vector<Figure> figures = {
        {"channel, short JSON", 20000, channel("short", 20000),
         ipc::channel_json_script(kWideCallbackId, 5000, short_json).size()},
        {"channel, 8 KB JSON (parked)", 2000, channel("json8k", 2000), fetch_length},
        {"channel, 64 KB bytes (parked)", 1000, channel("bytes64k", 1000), fetch_length},
        {"event, 1 listener", 20000, events("bench:one", 1, 20000), 0},
        {"event, 100 listeners", 5000, events("bench:hundred", 100, 5000), 0},
    };
    bool failed = false;
    auto emit_length = [&](const std::string& event, const std::string& listen_report) -> size_t {
        const json ids = h.result(listen_report)["ok"];
        if (!ids.is_array()) {
            std::fprintf(stderr, "page_bench: %s failed: %s\n", listen_report.c_str(), ids.dump().c_str());
            failed = true;
            return 0;
        }
        return event::emit_script(event, json{{"n", 5000}}.dump(), ids.get<std::vector<event::EventId>>())
            .size();
    };

    int counter = 0;
    // Starts a run once, then waits for the page's report and records n per second.
    auto measure = [&](std::function<void(const std::string&)> start, int n, double* rate) {
        const std::string run = "run " + std::to_string(counter++);
        auto started = std::make_shared<bool>(false);
        return AppHarness::Step([&h, &failed, start, n, rate, run, started] {
            if (failed)
                return true; // the report is printed; skip the rest
            if (!*started) {
                *started = true;
                start(run);
            }
            auto r = h.report(run);
            if (!r)
                return false;
            if (r->contains("error") || r->value("bad", 1) != 0 || !r->contains("ms")) {
                std::fprintf(stderr, "page_bench: %s failed: %s\n", run.c_str(), r->dump().c_str());
                failed = true;
            } else {
                *rate = n / (std::max((*r)["ms"].get<double>(), 1.0) / 1000);
            }
            return true;
        });
    };
    auto bare = [&](Figure& f, double* rate) {
        return measure(
            [&arm, &evaluate, &f](const std::string& run) {
                arm(run, kBareScripts);
                for (int i = 0; i < kBareScripts; ++i)
                    evaluate(bare_script(f.script_length, i));
            },
            kBareScripts, rate);
    };

    double ignored = 0;
    std::vector<AppHarness::Step> steps = {
        h.page_loaded("/page-bench.html"),
        h.evaluate("listen one", "benchListen('bench:one', 1)"),
        h.evaluate("listen hundred", "benchListen('bench:hundred', 100)"),
        h.call([&] {
            figures[3].script_length = emit_length("bench:one", "listen one");
            figures[4].script_length = emit_length("bench:hundred", "listen hundred");
        }),
    };
    // Warm up: JIT, the fetch path, the web process.
    steps.push_back(measure(channel("short", 2000), 2000, &ignored));
    steps.push_back(measure(channel("json8k", 200), 200, &ignored));
    steps.push_back(bare(figures[0], &ignored));
    for (auto& f : figures) {
        f.shell_rates.assign(kRounds, 0);
        f.bare_rates.assign(kRounds, 0);
        for (int round = 0; round < kRounds; ++round) {
            // Alternate which goes first, so neither always runs on a fresher process.
            auto shell_step = measure(f.shell, f.n, &f.shell_rates[round]);
            auto bare_step = bare(f, &f.bare_rates[round]);
            steps.push_back(round % 2 == 0 ? shell_step : bare_step);
            steps.push_back(round % 2 == 0 ? bare_step : shell_step);
        }
    }

    const auto started = std::chrono::steady_clock::now();
    const int code = h.run(std::move(steps));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (code != 0 || failed || emit_failed) {
        std::fprintf(stderr, "page_bench: the run ended with %d%s\n%s", code,
                     emit_failed ? " (emit failed)" : "", h.diagnostics().c_str());
        return 1;
    }

    std::printf("Channel and event throughput in WebKitGTK %s (median of %d rounds, %d scripts per bare run; "
                "%.0f s)\n",
                ORVANE_E2E_WEBKIT_VERSION, kRounds, kBareScripts, seconds);
    std::printf("%-30s %7s %8s %14s %14s %6s  %s\n", "figure", "n", "script B", "shell/s", "bare eval/s",
                "ratio", "rounds shell / bare");
    for (const auto& f : figures) {
        const double shell = median(f.shell_rates);
        const double bare_rate = median(f.bare_rates);
        std::string rounds;
        for (int i = 0; i < kRounds; ++i) {
            char cell[64];
            std::snprintf(cell, sizeof cell, "%s%.0f/%.0f", i ? " " : "", f.shell_rates[i], f.bare_rates[i]);
            rounds += cell;
        }
        std::printf("%-30s %7d %8zu %14.0f %14.0f %6.2f  %s\n", f.name.c_str(), f.n, f.script_length, shell,
                    bare_rate, bare_rate > 0 ? shell / bare_rate : 0, rounds.c_str());
    }
    std::printf("(events/s are emissions; with 100 listeners the page runs %.0f listener callbacks/s)\n",
                median(figures[4].shell_rates) * 100);
    // A round that never reported leaves its rate at 0: that figure was not measured.
    int missing = 0;
    for (const auto& f : figures) {
        for (int i = 0; i < kRounds; ++i) {
            if (f.shell_rates[i] <= 0 || f.bare_rates[i] <= 0) {
                std::fprintf(stderr, "page_bench: %s: round %d has no figure\n", f.name.c_str(), i + 1);
                ++missing;
            }
        }
    }
    return missing ? 1 : 0;
}

// The bridge under load in the real web view: thousands of calls in flight, a channel
// carrying a hundred thousand messages, a thousand events to ten listeners. What is
// checked is what arrived (each answer matched to its call and settled once, every index
// once, every event once per listener), never how fast: the limits are only there so a
// lost message ends the run with a diagnosis instead of a hang.

#include "app_harness.h"

#include "event/events.h"
#include "ipc/args.h"
#include "ipc/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace orvane::e2e {
namespace {

using nlohmann::json;

constexpr int kCalls = 10000;
constexpr int kInFlight = 256;
constexpr int kMessages = 100000;
// Every so many messages one is large enough to be parked and fetched by the page, so
// both delivery paths interleave.
constexpr int kLargeEvery = 1000;
constexpr int kEvents = 1000;
constexpr int kListeners = 10;

// Under the granted name "notification": "show" answers its payload unchanged; "notify"
// sends `count` messages {"n": i} over the channel `onEvent` from a worker, every
// `largeEvery`-th one padded past the parking size, then lets the channel go (its end
// marker) and answers the number sent.
std::shared_ptr<Plugin> load_plugin(std::shared_ptr<std::atomic<int>> calls) {
    return PluginBuilder("notification")
        .invoke_handler([calls](ipc::Invoke& invoke) {
            if (invoke.command == "show") {
                ++*calls;
                const auto* value = std::get_if<json>(&invoke.body);
                invoke.resolver.resolve(value ? *value : json());
                return true;
            }
            if (invoke.command != "notify")
                return false;
            auto channel = ipc::channel_arg(invoke, "onEvent");
            auto count = ipc::arg<int>(invoke, "count");
            auto large_every = ipc::arg<int>(invoke, "largeEvery");
            if (!channel || !count || !large_every) {
                invoke.resolver.reject(Error("bad arguments"));
                return true;
            }
            invoke.app().spawn([channel = std::optional(std::move(*channel)), resolver = invoke.resolver,
                                count = *count, large_every = *large_every]() mutable {
                const std::string fill(ipc::kChannelJsonParkSize, 'x');
                int sent = 0;
                for (int i = 0; i < count; ++i) {
                    json message = {{"n", i}};
                    if (i % large_every == large_every - 1)
                        message["fill"] = fill;
                    if (channel->send(message))
                        ++sent;
                }
                channel.reset();
                resolver.resolve(json(sent));
            });
            return true;
        })
        .build();
}

// Console warnings are kept: a second answer to a settled call shows up as one.
constexpr const char* kLoadPage = R"(<!doctype html>
<meta charset="utf-8">
<title>Orvane load page</title>
<script>
  window.warnings = [];
  const pageWarn = console.warn.bind(console);
  console.warn = (...args) => { window.warnings.push(args.map(String).join(" ")); pageWarn(...args); };
  window.internals = window.__VOSSA_INTERNALS__;
  window.lateAnswers = () => window.warnings.filter((w) => w.includes("Couldn't find callback id")).length;
</script>
<script src="/__e2e/report.js"></script>
<body>Orvane load page</body>
)";

struct LoadFixture : ::testing::Test {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    AppHarness h{{.page = "/load.html",
                  .plugins = {load_plugin(calls)},
                  .limit = std::chrono::minutes(8),
                  .record_calls = false}};

    void SetUp() override {
        ASSERT_TRUE(h.ok()) << h.error();
        h.serve("/load.html", kLoadPage);
    }
};

TEST_F(LoadFixture, ten_thousand_calls_with_256_in_flight_each_settle_once_with_their_own_answer) {
    // A sliding window: each settled call starts the next one until all are started.
    const std::string load = R"((() => new Promise((resolve) => {
  const N = )" + std::to_string(kCalls) +
                             R"(, W = )" + std::to_string(kInFlight) + R"(
  window.callbacksBefore = internals.callbacks.size
  const settled = new Uint8Array(N)
  let started = 0, done = 0, inFlight = 0, peak = 0
  const mismatched = [], failed = []
  const finish = (i) => {
    settled[i]++; inFlight--; done++
    if (started < N) start()
    else if (done === N) {
      let notOnce = 0
      for (const s of settled) if (s !== 1) notOnce++
      resolve({ done, peak, notOnce, mismatched: mismatched.length, failed: failed.slice(0, 5) })
    }
  }
  const start = () => {
    const i = started++
    const nonce = "call " + i + " " + Math.random()
    inFlight++
    peak = Math.max(peak, inFlight)
    internals.invoke("plugin:notification|show", { i, nonce }).then(
      (r) => { if (!r || r.i !== i || r.nonce !== nonce) mismatched.push(i); finish(i) },
      (e) => { failed.push(i + ": " + String(e)); finish(i) })
  }
  for (let k = 0; k < W; k++) start()
}))())";
    const int code = h.run({
        h.page_loaded("/load.html"),
        h.evaluate("load", load),
        // Later round trips: a second answer to any call would have come by now.
        h.evaluate("echo", "internals.invoke('plugin:notification|show', { last: true })"),
        h.evaluate("after", "({ lateAnswers: lateAnswers(), callbacksLeft: internals.callbacks.size - "
                            "callbacksBefore })"),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_EQ(h.result("load"), (json{{"ok",
                                       {{"done", kCalls},
                                        {"peak", kInFlight},
                                        {"notOnce", 0},
                                        {"mismatched", 0},
                                        {"failed", json::array()}}}}));
    EXPECT_EQ(h.result("after"), (json{{"ok", {{"lateAnswers", 0}, {"callbacksLeft", 0}}}}));
    EXPECT_EQ(calls->load(), kCalls + 1) << "each call reached the command once";
}

TEST_F(LoadFixture, a_hundred_thousand_channel_messages_carry_every_index_once_then_one_end_marker) {
    const std::string stream = R"((() => new Promise((resolve, reject) => {
  const got = window.channelGot = { indices: [], ends: [], wrong: 0, answer: null }
  const check = () => {
    if (got.answer !== null && got.ends.length > 0 && got.indices.length >= got.ends[0]) resolve(got.answer)
  }
  const id = internals.transformCallback((m) => {
    if (m.end) got.ends.push(m.index)
    else {
      got.indices.push(m.index)
      if (!m.message || m.message.n !== m.index) got.wrong++
    }
    check()
  })
  internals.invoke("plugin:notification|notify", { onEvent: "__CHANNEL__:" + id, count: )" +
                               std::to_string(kMessages) + R"(, largeEvery: )" + std::to_string(kLargeEvery) +
                               R"( })
    .then((answer) => { got.answer = answer; check() }, reject)
}))())";
    // Taken after further round trips, so a late duplicate or a second end marker counts.
    const std::string summary = R"((() => {
  const got = window.channelGot
  const sorted = got.indices.slice().sort((a, b) => a - b)
  let firstWrong = -1
  for (let k = 0; k < sorted.length; k++) if (sorted[k] !== k) { firstWrong = k; break }
  return { count: sorted.length, firstWrong, ends: got.ends, wrong: got.wrong, lateAnswers: lateAnswers() }
})())";
    const int code = h.run({
        h.page_loaded("/load.html"),
        h.evaluate("stream", stream),
        h.evaluate("echo", "internals.invoke('plugin:notification|show', { last: true })"),
        h.evaluate("summary", summary),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_EQ(h.result("stream"), (json{{"ok", kMessages}}));
    EXPECT_EQ(h.result("summary"), (json{{"ok",
                                          {{"count", kMessages},
                                           {"firstWrong", -1},
                                           {"ends", json::array({kMessages})},
                                           {"wrong", 0},
                                           {"lateAnswers", 0}}}}));
    EXPECT_EQ(h.app().state<ipc::ChannelDataIpcQueue>()->size(), 0u) << "every parked message was fetched";
}

TEST_F(LoadFixture, a_thousand_events_reach_each_of_ten_listeners_once) {
    const std::string listen = R"((() => {
  window.heard = []
  const listeners = []
  for (let k = 0; k < )" + std::to_string(kListeners) +
                               R"(; k++) {
    const got = window.heard[k] = []
    const handler = internals.transformCallback((e) => got.push(e.payload.n))
    listeners.push(internals.invoke("plugin:event|listen", { event: "load:tick", target: { kind: "Any" }, handler }))
  }
  const sentinel = internals.transformCallback(() => e2eReport("sentinel", true))
  listeners.push(internals.invoke("plugin:event|listen", { event: "load:done", target: { kind: "Any" }, handler: sentinel }))
  return Promise.all(listeners).then((ids) => new Set(ids).size)
})())";
    // All emitted at once from the page.
    const std::string emit =
        R"((() => {
  const emits = []
  for (let n = 0; n < )" +
        std::to_string(kEvents) +
        R"(; n++) emits.push(internals.invoke("plugin:event|emit", { event: "load:tick", payload: { n } }))
  return Promise.all(emits).then((answers) => answers.length)
})())";
    const std::string summary = R"((() => window.heard.map((got) => {
  const sorted = got.slice().sort((a, b) => a - b)
  let firstWrong = -1
  for (let k = 0; k < sorted.length; k++) if (sorted[k] !== k) { firstWrong = k; break }
  return { count: got.length, firstWrong }
}))())";
    const int code = h.run({
        h.page_loaded("/load.html"),
        h.evaluate("listen", listen),
        h.evaluate("emit", emit),
        // Emitted by the shell after every page emission was answered: its delivery comes
        // after theirs.
        h.call([this] { ASSERT_TRUE(event::emit(h.app(), "load:done", nullptr)); }),
        h.wait_for("sentinel"),
        h.evaluate("summary", summary),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_EQ(h.result("listen"), (json{{"ok", kListeners + 1}})) << "each listener has an id of its own";
    EXPECT_EQ(h.result("emit"), (json{{"ok", kEvents}}));
    json each = json::array();
    for (int k = 0; k < kListeners; ++k)
        each.push_back({{"count", kEvents}, {"firstWrong", -1}});
    EXPECT_EQ(h.result("summary"), (json{{"ok", each}}));
}

} // namespace
} // namespace orvane::e2e

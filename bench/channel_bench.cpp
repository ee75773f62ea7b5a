// Messages per second through a channel on the headless platform: the cost of building
// the delivery script and, for large payloads, parking the body and taking it back out
// (what the page's fetch does on the shell side). A bare evaluate_script loop on the same
// web view runs in the same binary as the baseline. Every send must succeed and reach the
// web view as one script; otherwise the benchmark fails (and the program exits non-zero).

#include "sink_webview.h"
#include "unit/app/test_app.h"

#include "ipc/channel.h"
#include "manager/window_manager.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace orvane;
using namespace orvane::ipc;

using orvane::bench::SinkWebView;

constexpr const char* kSink = "sink";

SinkWebView& sink_of(const AppHandle& app) {
    return *static_cast<SinkWebView*>(webview_table(app).native(kSink));
}

// Each iteration must have handed the web view exactly one script.
void check_scripts(benchmark::State& state, const SinkWebView& sink, size_t before) {
    if (!state.error_occurred() && sink.scripts() - before != static_cast<size_t>(state.iterations()))
        state.SkipWithError("the web view did not get one script per message");
}

AppHandle bench_app() {
    static testing::TestShell* shell = [] {
        auto* s = new testing::TestShell(testing::context_with_windows({}));
        auto record = std::make_unique<WebviewRecord>();
        record->label = kSink;
        record->window_label = kSink;
        record->native = std::make_unique<SinkWebView>();
        webview_table(s->handle()).insert(std::move(record));
        return s;
    }();
    return shell->handle();
}

// A progress message the size of the updater's download events.
const std::string kShortJson = R"({"event":"Progress","data":{"chunkLength":16384}})";

void BM_BareEvaluateScript(benchmark::State& state) {
    auto app = bench_app();
    auto& view = sink_of(app);
    const std::string script = channel_json_script(1, 0, kShortJson);
    const size_t before = view.scripts();
    for (auto _ : state)
        view.evaluate_script(script);
    check_scripts(state, view, before);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareEvaluateScript);

void BM_ChannelShortJson(benchmark::State& state) {
    auto app = bench_app();
    PageChannel channel(WebviewRef{app, kSink, kSink}, 1, std::make_shared<ChannelDataIpcQueue>());
    const size_t before = sink_of(app).scripts();
    for (auto _ : state) {
        auto sent = channel.send_body(JsonText{kShortJson});
        if (!sent) {
            state.SkipWithError(("a send failed: " + sent.error().message).c_str());
            break;
        }
    }
    check_scripts(state, sink_of(app), before);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kShortJson.size()));
}
BENCHMARK(BM_ChannelShortJson);

size_t size_of(const ReplyBody& body) {
    if (const auto* text = std::get_if<JsonText>(&body))
        return text->text.size();
    return std::get<RawBytes>(body).bytes.size();
}

// Large payloads are parked; each iteration takes its body back out as the fetch would
// and reuses it for the next send, so the loop measures the channel and not allocation.
void send_parked(benchmark::State& state, ReplyBody body, size_t size) {
    auto app = bench_app();
    auto queue = std::make_shared<ChannelDataIpcQueue>();
    PageChannel channel(WebviewRef{app, kSink, kSink}, 1, queue);
    uint32_t data_id = 0;
    const size_t before = sink_of(app).scripts();
    for (auto _ : state) {
        auto sent = channel.send_body(std::move(body));
        if (!sent) {
            state.SkipWithError(("a send failed: " + sent.error().message).c_str());
            return;
        }
        auto parked = queue->take(kSink, data_id++);
        if (!parked) {
            state.SkipWithError("the body was not parked under the next data id");
            return;
        }
        body = std::move(*parked);
    }
    if (size_of(body) != size)
        state.SkipWithError("the body taken back is not the one sent");
    check_scripts(state, sink_of(app), before);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

void BM_ChannelJson8K(benchmark::State& state) {
    const size_t size = 8 * 1024;
    send_parked(state, JsonText{"\"" + std::string(size - 2, 'x') + "\""}, size);
}
BENCHMARK(BM_ChannelJson8K);

void BM_ChannelBytes64K(benchmark::State& state) {
    const size_t size = 64 * 1024;
    send_parked(state, RawBytes{std::string(size, '\x5a')}, size);
}
BENCHMARK(BM_ChannelBytes64K);

// For scale: what the 8 KB message would cost if it were evaluated inline instead of
// parked (building the script text around the payload).
void BM_InlineScriptFor8KJson(benchmark::State& state) {
    const std::string payload = "\"" + std::string(8 * 1024 - 2, 'x') + "\"";
    if (channel_json_script(1, 0, payload).find(payload) == std::string::npos) {
        state.SkipWithError("the script does not carry the payload");
        return;
    }
    uint64_t index = 0;
    for (auto _ : state) {
        auto script = channel_json_script(1, index++, payload);
        benchmark::DoNotOptimize(script.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InlineScriptFor8KJson);

} // namespace

// Events per second on the headless platform: one `emit` to a web view with 1 and with
// 100 page listeners for the event, an `emit_to` whose target picks 1 of those 100, and
// in-shell handlers. A bare evaluate_script loop with a script of the same size runs in the
// same binary as the baseline. (The real web view's figure is measured by the e2e suite.)
// Every emit must succeed and reach the web view (or the handlers) once; otherwise the
// benchmark fails and the program exits non-zero.

#include "sink_webview.h"
#include "unit/app/test_app.h"

#include "event/events.h"
#include "event/scripts.h"
#include "manager/window_manager.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orvane;
using namespace orvane::event;

using orvane::bench::SinkWebView;

constexpr const char* kSink = "sink";

// A fresh app per benchmark, so listener counts do not add up across runs.
struct BenchApp {
    testing::TestShell shell{testing::context_with_windows({})};
    AppHandle app = shell.handle();

    BenchApp() {
        auto record = std::make_unique<WebviewRecord>();
        record->label = kSink;
        record->window_label = kSink;
        record->native = std::make_unique<SinkWebView>();
        webview_table(app).insert(std::move(record));
    }

    // `count` page listeners for `event` in the sink web view, the first with target
    // `Window` "sink", the rest `Webview` "elsewhere".
    void listen_page_n(const std::string& event, int count) {
        for (int i = 0; i < count; ++i) {
            auto target = i == 0 ? EventTarget::window(kSink) : EventTarget::webview("elsewhere");
            if (!listen_page(app, kSink, event, target, 1000 + static_cast<uint32_t>(i)))
                throw std::runtime_error("listen failed");
        }
    }

    SinkWebView& sink() const { return *static_cast<SinkWebView*>(webview_table(app).native(kSink)); }
};

// Runs `emit` once per iteration; each must succeed and give the sink one script.
template <typename Emit>
void run_emits(benchmark::State& state, const BenchApp& b, Emit emit) {
    const size_t before = b.sink().scripts();
    for (auto _ : state) {
        if (auto r = emit(); !r) {
            state.SkipWithError(("an emit failed: " + r.error().message).c_str());
            return;
        }
    }
    if (b.sink().scripts() - before != static_cast<size_t>(state.iterations()))
        state.SkipWithError("the web view did not get one script per emit");
}

// A window-event sized payload.
const nlohmann::json kPayload = {{"width", 1440}, {"height", 920}};

void BM_BareEvaluateScript(benchmark::State& state) {
    BenchApp b;
    auto* view = webview_table(b.app).native(kSink);
    std::vector<EventId> ids(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = static_cast<EventId>(100000 + i);
    const std::string script = emit_script("vossa://resize", kPayload.dump(), ids);
    if (script.find(std::to_string(ids.back())) == std::string::npos) {
        state.SkipWithError("the script does not name the listeners");
        return;
    }
    for (auto _ : state)
        view->evaluate_script(script);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareEvaluateScript)->Arg(1)->Arg(100);

void BM_EmitToListeners(benchmark::State& state) {
    BenchApp b;
    b.listen_page_n("vossa://resize", static_cast<int>(state.range(0)));
    run_emits(state, b, [&] { return emit(b.app, "vossa://resize", kPayload); });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmitToListeners)->Arg(1)->Arg(100);

void BM_EmitToWindowOneOfHundred(benchmark::State& state) {
    BenchApp b;
    b.listen_page_n("vossa://resize", 100);
    run_emits(state, b, [&] { return emit_to_window(b.app, kSink, "vossa://resize", kPayload); });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmitToWindowOneOfHundred);

void BM_EmitToShellHandlers(benchmark::State& state) {
    BenchApp b;
    int64_t calls = 0;
    for (int64_t i = 0; i < state.range(0); ++i) {
        if (!listen(b.app, "tick", EventTarget::any(), [&calls](const Event&) { ++calls; }))
            throw std::runtime_error("listen failed");
    }
    for (auto _ : state) {
        if (auto r = emit(b.app, "tick", kPayload); !r) {
            state.SkipWithError(("an emit failed: " + r.error().message).c_str());
            return;
        }
    }
    if (calls != static_cast<int64_t>(state.iterations()) * state.range(0))
        state.SkipWithError("not every handler ran once per emit");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmitToShellHandlers)->Arg(1)->Arg(100);

} // namespace

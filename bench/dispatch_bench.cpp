// The shell's native share of one small page call, on the headless platform: a call
// message or "ipc" scheme request as the page scripts send it, read, checked against the
// shipped grants, dispatched to a command that answers at once and turned into its
// answer. Next to them, what a bare handler does with the same message (parse it, write
// its payload back into a callback script): the shell's figure above the bare one is
// what the bridge adds to every call.
//
// The Cold forms run each call after the process's caches were overwritten, as they are
// in the real web view, where the web process runs on the same cores between two calls.

#include "sink_webview.h"
#include "unit/app/test_app.h"

#include "ipc/call.h"
#include "ipc/message_transport.h"
#include "ipc/scheme_transport.h"
#include "manager/window_manager.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orvane;
using nlohmann::json;
namespace pf = orvane::platform;

using orvane::bench::SinkWebView;

constexpr const char* kSink = "sink";

// What the page scripts post for `invoke('plugin:notification|show', { n, text })` once
// the scheme has failed.
const std::string kMessage = R"({"cmd":"plugin:notification|show","callback":3012345678,"error":1987654321,)"
                             R"("options":{"customProtocolIpcBlocked":true},"payload":{"n":1234,"text":"x"},)"
                             R"("__VOSSA_INVOKE_KEY__":")" +
                             std::string(testing::kTestInvokeKey) + "\"}";

std::shared_ptr<Plugin> echo() {
    return PluginBuilder("notification")
        .invoke_handler([](ipc::Invoke& invoke) {
            const auto* value = std::get_if<json>(&invoke.body);
            invoke.resolver.resolve(value ? *value : json());
            return true;
        })
        .build();
}

struct Bench {
    testing::TestShell shell{testing::shipped_context(), {echo()}};
    std::string origin;

    Bench() {
        auto record = std::make_unique<WebviewRecord>();
        record->label = kSink;
        record->window_label = "main";
        record->native = std::make_unique<SinkWebView>();
        webview_table(shell.handle()).insert(std::move(record));
        origin = shell.handle().config().base_url();
    }
    WebviewRef ref() const { return WebviewRef{shell.handle(), kSink, kSink}; }
};

Bench& bench() {
    static Bench* b = new Bench();
    return *b;
}

void BM_ShellMessageCall(benchmark::State& state) {
    auto& b = bench();
    const auto ref = b.ref();
    for (auto _ : state)
        ipc::handle_ipc_message(ref, kMessage, b.origin);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShellMessageCall);

void BM_ShellSchemeCall(benchmark::State& state) {
    auto& b = bench();
    const auto ref = b.ref();
    pf::SchemeRequest request;
    request.scheme = "ipc";
    request.method = "POST";
    request.url = "ipc://localhost/plugin%3Anotification%7Cshow";
    request.headers = {{"Origin", b.origin},
                       {"Referer", b.origin + "/"},
                       {"Accept", "*/*"},
                       {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15"},
                       {"Content-Type", "application/json"},
                       {"Vossa-Callback", "3012345678"},
                       {"Vossa-Error", "1987654321"},
                       {"Vossa-Invoke-Key", testing::kTestInvokeKey}};
    request.body = R"({"n":1234,"text":"x"})";
    std::string last;
    for (auto _ : state)
        ipc::handle_ipc_scheme(ref, request, [&last](pf::SchemeResponse r) { last = std::move(r.body); });
    if (last != request.body)
        state.SkipWithError(("the call was not answered with its payload: " + last).c_str());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShellSchemeCall);

// A bare handler's work for the same message.
void BM_BareMessage(benchmark::State& state) {
    auto& b = bench();
    auto* view = webview_table(b.shell.handle()).native(kSink);
    for (auto _ : state) {
        auto message = json::parse(kMessage, nullptr, false);
        view->evaluate_script("window.__VOSSA_INTERNALS__.runCallback(" +
                              std::to_string(message.value("callback", 0u)) + ", " +
                              message.value("payload", json()).dump() + ")");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareMessage);

// Overwrites more than the per-core caches hold, so the next call starts cold.
void evict_caches() {
    static std::vector<char> junk(4 << 20);
    for (size_t i = 0; i < junk.size(); i += 64)
        junk[i] = static_cast<char>(junk[i] + 1);
    benchmark::ClobberMemory();
}

template <typename Call>
void run_cold(benchmark::State& state, Call call) {
    for (auto _ : state) {
        evict_caches();
        const auto start = std::chrono::steady_clock::now();
        call();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ShellMessageCallCold(benchmark::State& state) {
    auto& b = bench();
    const auto ref = b.ref();
    run_cold(state, [&] { ipc::handle_ipc_message(ref, kMessage, b.origin); });
}
BENCHMARK(BM_ShellMessageCallCold)->UseManualTime();

void BM_BareMessageCold(benchmark::State& state) {
    auto& b = bench();
    auto* view = webview_table(b.shell.handle()).native(kSink);
    run_cold(state, [&] {
        auto message = json::parse(kMessage, nullptr, false);
        view->evaluate_script("window.__VOSSA_INTERNALS__.runCallback(" +
                              std::to_string(message.value("callback", 0u)) + ", " +
                              message.value("payload", json()).dump() + ")");
    });
}
BENCHMARK(BM_BareMessageCold)->UseManualTime();

} // namespace

BENCHMARK_MAIN();

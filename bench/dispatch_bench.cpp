// The shell's native share of one small page call, on the headless platform: a call
// message or "ipc" scheme request as the page scripts send it, read, checked against the
// shipped grants, dispatched to a command that answers at once and turned into its
// answer. Next to them, what a bare handler does with the same message (parse it, write
// its payload back into a callback script): the shell's figure above the bare one is
// what the bridge adds to every call.
//
// The Cold forms run each call after the process's caches were overwritten, as they are
// in the real web view, where the web process runs on the same cores between two calls.
//
// After them, a scale table: what one unit of work costs (a call, a listener reached, an
// item appended) when the structures it goes through are small and when they are large.
// The large figure may be at most twice the small one; past that a lookup walks what it
// should index. The program exits non-zero when a benchmark errs or a pair is over 2x.

#include "bench_stats.h"
#include "sink_webview.h"
#include "unit/app/test_app.h"

#include "event/events.h"
#include "event/registry.h"
#include "ipc/authority.h"
#include "ipc/call.h"
#include "ipc/message_transport.h"
#include "ipc/scheme_transport.h"
#include "manager/window_manager.h"
#include "resources/image.h"
#include "resources/resources_plugin.h"
#include "support/glob.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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

// Every call of the run was answered, the last one with the payload on its success callback.
void check_answers(benchmark::State& state, const SinkWebView& sink, size_t before) {
    const std::string expected =
        R"(window.__VOSSA_INTERNALS__.runCallback(3012345678, {"n":1234,"text":"x"}))";
    if (sink.scripts() - before != static_cast<size_t>(state.iterations()))
        state.SkipWithError(("answered " + std::to_string(sink.scripts() - before) + " of " +
                             std::to_string(state.iterations()) + " calls")
                                .c_str());
    else if (sink.last_script() != expected)
        state.SkipWithError(("the call was not answered with its payload: " + sink.last_script()).c_str());
}

void BM_ShellMessageCall(benchmark::State& state) {
    auto& b = bench();
    const auto ref = b.ref();
    auto* sink = static_cast<SinkWebView*>(webview_table(b.shell.handle()).native(kSink));
    const size_t before = sink->scripts();
    for (auto _ : state)
        ipc::handle_ipc_message(ref, kMessage, b.origin);
    check_answers(state, *sink, before);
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
    auto* sink = static_cast<SinkWebView*>(webview_table(b.shell.handle()).native(kSink));
    const size_t before = sink->scripts();
    run_cold(state, [&] { ipc::handle_ipc_message(ref, kMessage, b.origin); });
    check_answers(state, *sink, before);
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

// ---- the scale table ----------------------------------------------------------------------

constexpr const char* kScale = "scale";
constexpr uint32_t kOk = 3012345678u;
constexpr uint32_t kErr = 1987654321u;
constexpr int kRepeats = 7;

// The grants of `command` behind `others` entries for other windows, so a lookup that walks
// the list passes all of them before it reaches window `main`'s.
void grant_behind_others(ipc::CommandAuthority& authority, const std::string& command, int others) {
    const auto& mains = authority.allow.at("plugin:notification|show");
    ipc::GrantList list;
    for (int i = 0; i < others; ++i) {
        auto grant = std::make_shared<ipc::CommandGrant>(*mains.front());
        grant->windows = {*GlobPattern::compile("other-" + std::to_string(i), GlobMode::Label)};
        grant->webviews.clear();
        list.push_back(std::move(grant));
    }
    list.insert(list.end(), mains.begin(), mains.end());
    authority.allow[command] = std::move(list);
}

std::shared_ptr<const ipc::CommandAuthority> scale_authority() {
    auto authority = std::make_shared<ipc::CommandAuthority>(**ipc::shipped_authority());
    grant_behind_others(*authority, "plugin:notification|others_10", 10);
    grant_behind_others(*authority, "plugin:notification|others_1000", 1000);
    authority->index_grants();
    return authority;
}

struct Scale {
    testing::TestShell shell{testing::shipped_context(), {echo()}, scale_authority()};
    SinkWebView* sink = nullptr;
    std::string origin;
    std::vector<std::string> failures;

    Scale() {
        auto record = std::make_unique<WebviewRecord>();
        record->label = kScale;
        record->window_label = "main";
        auto view = std::make_unique<SinkWebView>();
        sink = view.get();
        record->native = std::move(view);
        webview_table(shell.handle()).insert(std::move(record));
        origin = shell.handle().config().base_url();
    }

    // The call message the page scripts post for `command`.
    static std::string message(const std::string& command, const json& payload) {
        return json{{"cmd", command},     {"callback", kOk},
                    {"error", kErr},      {"options", {{"customProtocolIpcBlocked", true}}},
                    {"payload", payload}, {"__VOSSA_INVOKE_KEY__", testing::kTestInvokeKey}}
            .dump();
    }
    // What is timed: the shell reads one call message, dispatches it and answers it.
    void send(const std::string& text) {
        ipc::handle_ipc_message({shell.handle(), kScale, kScale}, text, origin);
    }
    // Sends one call and answers the value it resolved with; a rejection or a call left
    // unanswered is a failure, and null comes back.
    json call(const std::string& command, const json& payload) {
        const size_t before = sink->scripts();
        send(message(command, payload));
        return answer(command, before);
    }

    json answer(const std::string& command, size_t before) {
        const std::string ok = "window.__VOSSA_INTERNALS__.runCallback(" + std::to_string(kOk) + ", ";
        const std::string& script = sink->last_script();
        if (sink->scripts() != before + 1 || !script.starts_with(ok) || !script.ends_with(")")) {
            failures.push_back(command + ": " + (sink->scripts() == before ? "no answer" : script));
            return nullptr;
        }
        auto value = json::parse(script.substr(ok.size(), script.size() - ok.size() - 1), nullptr, false);
        if (value.is_discarded())
            failures.push_back(command + ": an answer that is not JSON: " + script);
        return value;
    }

    void expect(bool ok, const std::string& what) {
        if (!ok)
            failures.push_back(what);
    }
};

// Nanoseconds per unit: the median over repeats of `batch` runs of `work` (each doing
// `units` units), with `between` run untimed after each.
double per_unit(int batch, double units, const std::function<void()>& work,
                const std::function<void()>& between = {}) {
    std::vector<double> figures;
    for (int r = 0; r < kRepeats; ++r) {
        std::chrono::nanoseconds spent{0};
        for (int i = 0; i < batch; ++i) {
            const auto start = std::chrono::steady_clock::now();
            work();
            spent += std::chrono::steady_clock::now() - start;
            if (between)
                between();
        }
        figures.push_back(static_cast<double>(spent.count()) / (batch * units));
    }
    return orvane::bench::median(figures);
}

// Nanoseconds per call: `batch` sends of `text` (a call of `command`) timed, each answer
// then read untimed and judged by `right`, and `after` run untimed. False in `all_right`
// once an answer is wrong.
double per_call(Scale& s, int batch, const std::string& command, const std::string& text,
                const std::function<bool(const json&)>& right, bool& all_right,
                const std::function<void()>& after = {}) {
    size_t before = 0;
    return per_unit(
        batch, 1,
        [&] {
            before = s.sink->scripts();
            s.send(text);
        },
        [&] {
            all_right = right(s.answer(command, before)) && all_right;
            if (after)
                after();
        });
}

struct Row {
    std::string what;
    std::string unit;
    std::vector<std::pair<long, double>> sizes; // size, ns per unit
};

Row invoke_with_resources(Scale& s) {
    Row row{"invoke with N resources in the caller's table", "call", {}};
    auto table = resources::resource_tables(s.shell.handle())->webview(kScale);
    auto image = std::make_shared<resources::Image>();
    image->width = 3;
    image->height = 4;
    const uint32_t rid = *table->add(image);
    const json expected{{"width", 3}, {"height", 4}};
    for (long n : {10L, 100000L}) {
        while (static_cast<long>(table->size()) < n)
            (void)table->add(std::make_shared<resources::Image>());
        const std::string text = Scale::message("plugin:image|size", {{"rid", rid}});
        bool right = true;
        const double ns = per_call(
            s, 2000, "plugin:image|size", text, [&](const json& answer) { return answer == expected; },
            right);
        s.expect(right, "plugin:image|size did not answer the image's size");
        row.sizes.emplace_back(n, ns);
    }
    table->clear();
    return row;
}

Row emit_to_listeners(Scale& s) {
    Row row{"emit to N listeners", "listener", {}};
    auto listeners = event::listeners_of(s.shell.handle());
    for (long n : {1L, 100L, 10000L}) {
        const std::string name = "scale-" + std::to_string(n);
        for (long i = 0; i < n; ++i)
            listeners->add_page_listener(kScale, name, event::next_event_id(), event::EventTarget::any());
        const size_t before = s.sink->scripts();
        bool emitted = true;
        const int batch = n >= 10000 ? 20 : 2000;
        const double ns = per_unit(batch, static_cast<double>(n), [&] {
            emitted = event::emit(s.shell.handle(), name, json{{"n", 1}}).has_value() && emitted;
        });
        s.expect(emitted && s.sink->scripts() == before + static_cast<size_t>(batch * kRepeats) &&
                     s.sink->last_script().find(name) != std::string::npos,
                 "the emission to " + std::to_string(n) + " listeners did not reach the page");
        row.sizes.emplace_back(n, ns);
    }
    return row;
}

Row append_to_menu(Scale& s) {
    Row row{"append one item to a menu of N items", "append", {}};
    const json made = s.call("plugin:menu|new", {{"kind", "Menu"}, {"handler", "__CHANNEL__:1"}});
    if (!made.is_array() || made.empty() || !made[0].is_number_unsigned()) {
        s.failures.push_back("plugin:menu|new gave " + made.dump());
        return row;
    }
    const uint32_t menu = made[0].get<uint32_t>();
    const std::string one = Scale::message("plugin:menu|append",
                                           {{"rid", menu}, {"kind", "Menu"}, {"items", {{"text", "item"}}}});
    long held = 0;
    for (long n : {10L, 10000L}) {
        if (held < n) {
            json items = json::array();
            for (; held < n; ++held)
                items.push_back({{"text", "item " + std::to_string(held)}});
            s.call("plugin:menu|append", {{"rid", menu}, {"kind", "Menu"}, {"items", items}});
        }
        bool right = true;
        const double ns = per_call(
            s, 1000, "plugin:menu|append", one, [](const json& answer) { return answer.is_null(); }, right,
            [&] {
                // Back to n items; remove_at hands the removed item to the page, which closes it.
                const json removed =
                    s.call("plugin:menu|remove_at", {{"rid", menu}, {"kind", "Menu"}, {"position", n}});
                right = removed.is_array() && !removed.empty() && right;
                if (right)
                    s.call("plugin:resources|close", {{"rid", removed[0]}});
            });
        s.expect(right, "appending to a menu of " + std::to_string(n) + " items failed");
        row.sizes.emplace_back(n, ns);
    }
    s.call("plugin:resources|close", {{"rid", menu}});
    return row;
}

Row granted_behind_others(Scale& s) {
    Row row{"granted command, N entries of other windows", "call", {}};
    for (long n : {10L, 1000L}) {
        const std::string command = "plugin:notification|others_" + std::to_string(n);
        const json payload{{"n", n}};
        const std::string text = Scale::message(command, payload);
        bool right = true;
        const double ns = per_call(
            s, 2000, command, text, [&](const json& answer) { return answer == payload; }, right);
        s.expect(right, command + " was not answered with its payload");
        row.sizes.emplace_back(n, ns);
    }
    return row;
}

// Prints the table; false when a pair is over 2x or a call went wrong.
bool scale_table() {
    Scale s;
    std::vector<Row> rows;
    rows.push_back(invoke_with_resources(s));
    rows.push_back(emit_to_listeners(s));
    rows.push_back(append_to_menu(s));
    rows.push_back(granted_behind_others(s));
    bool ok = true;
    std::printf("\nCost per unit of work, small and large (median of %d repeats; limit 2.00x)\n", kRepeats);
    std::printf("%-46s %-9s %10s %12s %7s\n", "work", "unit", "N", "ns/unit", "ratio");
    for (const auto& row : rows) {
        if (row.sizes.empty())
            continue;
        const double smallest = row.sizes.front().second;
        for (size_t i = 0; i < row.sizes.size(); ++i) {
            const auto& [n, ns] = row.sizes[i];
            const double ratio = smallest > 0 ? ns / smallest : 0;
            const bool over = i > 0 && ratio > 2.0;
            ok = ok && !over;
            std::printf(
                "%-46s %-9s %10ld %12.1f %7s%s\n", i ? "" : row.what.c_str(), i ? "" : row.unit.c_str(), n,
                ns, i ? (std::to_string(ratio).substr(0, 4) + "x").c_str() : "-", over ? "  (over 2x)" : "");
        }
    }
    for (const auto& failure : s.failures)
        std::fprintf(stderr, "dispatch_bench: %s\n", failure.c_str());
    return ok && s.failures.empty();
}

// The console's output, noting whether a benchmark ended with an error.
class ErrorNotingReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            m_errored = m_errored || run.error_occurred;
        ConsoleReporter::ReportRuns(runs);
    }
    bool errored() const { return m_errored; }

  private:
    bool m_errored = false;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    ErrorNotingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const bool scaled = scale_table();
    if (reporter.errored())
        std::fprintf(stderr, "dispatch_bench: a benchmark ended with an error\n");
    return reporter.errored() || !scaled ? 1 : 0;
}

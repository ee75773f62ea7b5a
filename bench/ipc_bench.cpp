// Page-call throughput in the real web view (WebKitGTK under a private Xvfb), for each wire
// path of `invoke`, next to a bare handler on the same path in the same run:
//
//   shell  window `main` of the whole app calls an echo command with `invoke` (scheme
//          path; then, after one forced scheme failure, the message path);
//   bare   a second web view, made through the platform interface alone, whose page sends
//          the same requests by hand to handlers that answer at once (no dispatch);
//   bare+scripts  a third such web view whose page is the shell's page, with the shell's own
//          page scripts and `invoke`, answered by the same bare handlers: it splits the
//          shell's gap to the bare figure into page-script and native shares (printed as
//          its ratio to bare). Small calls only; for 10 MB its message handler would have to
//          parse like the shell does.
//
// Figures: sequential round trips per second, round trips per second with 64 in flight,
// and 10 MB raw round trips per second. Each round runs the shell and the bare page back
// to back (which goes first alternates), so a round's ratio compares two runs under the
// same load of the machine; a figure is judged by the median of its rounds' ratios, and
// its spread is the interquartile range over the median. performance.now() ticks in whole
// milliseconds in WebKitGTK, so every figure times many calls. Exits non-zero when a
// figure's median ratio is below its target.
//
// Usage: ipc_bench [rounds] [filter]: 9 rounds by default; a filter keeps the figures whose
// "path figure" text starts with it ("message", "scheme 64").

#include "app/app_state.h"
#include "app_harness.h"
#include "bench_stats.h"
#include "desktop.h"
#include "echo_plugin.h"
#include "ipc/ipc_script.h"
#include "ipc/page_scripts.h"
#include "web_processes.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::e2e;
using nlohmann::json;
namespace pf = orvane::platform;
namespace fs = std::filesystem;

namespace {

using orvane::bench::median;

// The interquartile range over the median, as a fraction; 0 for fewer than two values.
double spread(std::vector<double> values) {
    const double middle = median(values);
    if (values.size() < 2 || middle <= 0)
        return 0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    const std::vector<double> low(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half));
    const std::vector<double> high(values.end() - static_cast<std::ptrdiff_t>(half), values.end());
    return (median(high) - median(low)) / middle;
}

std::vector<double> ratios(const std::vector<double>& shell, const std::vector<double>& bare) {
    std::vector<double> out;
    for (size_t i = 0; i < shell.size() && i < bare.size(); ++i)
        out.push_back(bare[i] > 0 ? shell[i] / bare[i] : 0);
    return out;
}

constexpr int kDefaultRounds = 9;
constexpr int kSequentialCalls = 5000;
constexpr int kParallelCalls = 60000;
constexpr int kInFlight = 64;
constexpr int kBigBytes = 10 * 1024 * 1024;
constexpr int kBigTripsScheme = 6;
constexpr int kBigTripsMessage = 2;

// Timing helpers both pages share. `benchRun` reports through "/__e2e/report.js".
constexpr const char* kCommonScript = R"JS(
window.bench = {
  async sequential(call, n) {
    const t0 = performance.now();
    for (let i = 0; i < n; i++) await call({ n: i, text: 'x' });
    return n / ((performance.now() - t0) / 1000);
  },
  async parallel(call, n, width) {
    let started = 0;
    const worker = async () => { while (started < n) { started++; await call({ n: started, text: 'x' }); } };
    const t0 = performance.now();
    await Promise.all(Array.from({ length: width }, worker));
    return n / ((performance.now() - t0) / 1000);
  },
  async big(callRaw, size, trips) {
    const data = new Uint8Array(size);
    for (let i = 0; i < size; i++) data[i] = i & 255;
    const t0 = performance.now();
    for (let k = 0; k < trips; k++) {
      const r = await callRaw(data);
      const length = r instanceof ArrayBuffer ? r.byteLength : r.length;
      if (length !== size) throw new Error('answer of ' + length + ' bytes');
    }
    return trips / ((performance.now() - t0) / 1000);
  },
};
window.benchRun = (name, f) => Promise.resolve().then(f).then(
  (v) => e2eReport(name, { ok: v }), (e) => e2eReport(name, { error: String(e) }));
)JS";

std::string page(const std::string& title, const std::string& script) {
    return "<!doctype html><html><head><meta charset='utf-8'><title>" + title + "</title>" +
           kReportScriptTag + "<script>" + kCommonScript + script + "</script></head><body><h1>" + title +
           "</h1></body></html>";
}

// The shell's page: `invoke` alone.
const std::string kShellPage = page("shell", R"JS(
const call = (p) => window.__VOSSA_INTERNALS__.invoke('plugin:notification|show', p);
const callRaw = (bytes) => window.__VOSSA_INTERNALS__.invoke('plugin:notification|batch', bytes);
)JS");

// The bare page: the same requests and decoding as the shell's page script, by hand.
const std::string kBarePage = page("bare", R"JS(
const headers = (type) => ({ 'Content-Type': type, 'Vossa-Callback': '1', 'Vossa-Error': '2',
                             'Vossa-Invoke-Key': 'bare' });
const read = (response) => {
  const ok = response.headers.get('Vossa-Response') === 'ok';
  const type = (response.headers.get('content-type') || '').split(',')[0];
  const body = type === 'application/json' ? response.json() : response.arrayBuffer();
  return body.then((value) => { if (!ok) throw value; return value; });
};
const schemeCall = (p) => fetch('ipc://localhost/plugin%3Anotification%7Cshow',
  { method: 'POST', body: JSON.stringify(p), headers: headers('application/json') }).then(read);
const schemeRaw = (bytes) => fetch('ipc://localhost/plugin%3Anotification%7Cbatch',
  { method: 'POST', body: bytes, headers: headers('application/octet-stream') }).then(read);
let nextId = 1;
const pending = new Map();
window.__bareAnswer = (id, value) => { const resolve = pending.get(id); pending.delete(id); resolve(value); };
const post = (text) => new Promise((resolve) => {
  const id = nextId++;
  pending.set(id, resolve);
  window.webkit.messageHandlers.ipc.postMessage(id + '|' + text);
});
const messageCall = (p) => post(JSON.stringify(p));
const messageRaw = (bytes) => post(JSON.stringify(Array.from(bytes)));
)JS");

std::string cors_value(const std::string& name) {
    if (name == "Access-Control-Allow-Origin")
        return "*";
    return "Vossa-Response";
}

// The bare web view's handlers: answer at once, as the shell's responses look.
struct Bare {
    std::mutex mutex;
    std::map<std::string, json> reports;
    bool loaded = false;
    pf::WebView* view = nullptr;
    // The page runs the shell's scripts: messages are the shell's call messages.
    bool shell_scripts = false;
    // Scheme requests still to fail (a dropped responder fails the page's request).
    std::atomic<int> failing_scheme_requests{0};

    pf::WebViewHandlers handlers() {
        pf::WebViewHandlers h;
        h.on_scheme_request = [this](pf::SchemeRequest request, pf::SchemeResponder respond) {
            if (failing_scheme_requests.load() > 0 && failing_scheme_requests.fetch_sub(1) > 0)
                return;
            pf::SchemeResponse r;
            if (request.method == "OPTIONS") {
                r.headers.push_back({"Access-Control-Allow-Headers", "*"});
            } else {
                const auto type = request.header("Content-Type").value_or("application/octet-stream");
                r.headers.push_back({"Vossa-Response", "ok"});
                r.headers.push_back({"Content-Type", type});
                r.body = std::move(request.body);
            }
            for (const char* name : {"Access-Control-Allow-Origin", "Access-Control-Expose-Headers"})
                r.headers.push_back({name, cors_value(name)});
            respond(std::move(r));
        };
        h.on_script_message = [this](std::string body, std::string) {
            if (body.starts_with("{\"__e2e_report\"")) {
                auto parsed = json::parse(body, nullptr, false);
                std::lock_guard lock(mutex);
                if (parsed.is_object() && parsed["__e2e_report"].is_string())
                    reports[parsed["__e2e_report"].get<std::string>()] = parsed["value"];
                return;
            }
            if (shell_scripts) {
                auto message = json::parse(body, nullptr, false);
                if (!message.is_object())
                    return;
                view->evaluate_script("window.__VOSSA_INTERNALS__.runCallback(" +
                                      std::to_string(message.value("callback", 0u)) + ", " +
                                      message.value("payload", json()).dump() + ")");
                return;
            }
            const size_t bar = body.find('|');
            std::string_view id(body.data(), bar);
            std::string_view text(body.data() + bar + 1, body.size() - bar - 1);
            // Long arrays go as JSON.parse('…'), as the shell sends them (they hold no quote).
            std::string script = "window.__bareAnswer(" + std::string(id) + ", ";
            if (text.size() > 10240 && text.front() == '[')
                script += "JSON.parse('" + std::string(text) + "'))";
            else
                script += std::string(text) + ")";
            view->evaluate_script(script);
        };
        h.on_page_load = [this](pf::PageLoadState state, const std::string&) {
            loaded = loaded || state == pf::PageLoadState::Finished;
        };
        return h;
    }

    std::optional<json> report(const std::string& name) {
        std::lock_guard lock(mutex);
        auto it = reports.find(name);
        return it == reports.end() ? std::nullopt : std::optional(it->second);
    }
};

// CPU time spent while one measurement ran, from the kernel's per-thread counters
// (/proc/…/schedstat, nanoseconds): the UI process's main thread, its other threads, and
// every thread of the web processes. Split per call, it tells which side a gap is on.
struct Cpu {
    double ui_main = 0;
    double ui_other = 0;
    double web = 0;
    double web_main = 0; // the web processes' main threads, where the page runs
};

double thread_ns(const fs::path& task) {
    std::ifstream in(task / "schedstat");
    double ns = 0;
    in >> ns;
    return ns;
}

double process_ns(pid_t pid, bool skip_main) {
    double total = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        if (skip_main && task.path().filename() == std::to_string(pid))
            continue;
        total += thread_ns(task.path());
    }
    return total;
}

Cpu cpu_now(const std::vector<pid_t>& web) {
    Cpu c;
    c.ui_main = thread_ns(fs::path("/proc/self/task") / std::to_string(getpid()));
    c.ui_other = process_ns(getpid(), true);
    for (pid_t pid : web) {
        c.web += process_ns(pid, false);
        c.web_main += thread_ns(fs::path("/proc") / std::to_string(pid) / "task" / std::to_string(pid));
    }
    return c;
}

struct Figure {
    std::string path;
    std::string measure;
    std::string shell_expression;
    std::string bare_expression;
    double target;
    bool probed = true; // measured on the bare+scripts page too
    int calls = 0;      // per measurement, for the CPU split
    std::vector<double> shell;
    std::vector<double> bare;
    std::vector<double> probe;
    std::vector<Cpu> shell_cpu;
    std::vector<Cpu> bare_cpu;
    std::vector<Cpu> probe_cpu;
};

} // namespace

int main(int argc, char** argv) {
    const int round_count = argc > 1 ? std::atoi(argv[1]) : kDefaultRounds;
    const std::string filter = argc > 2 ? argv[2] : "";
    if (round_count < 1) {
        std::fprintf(stderr, "usage: ipc_bench [rounds] [filter]\n");
        return 2;
    }
    PrivateDesktop desktop;
    if (auto error = desktop.start(); !error.empty()) {
        std::fprintf(stderr, "ipc_bench: %s\n", error.c_str());
        return 1;
    }
    AppHarness h({.page = "/bench-shell.html",
                  .plugins = {echo_plugin()},
                  .limit = std::chrono::minutes(15),
                  .record_calls = false});
    if (!h.ok()) {
        std::fprintf(stderr, "ipc_bench: %s\n", h.error().c_str());
        return 1;
    }
    h.serve("/bench-shell.html", kShellPage);
    h.serve("/bench-bare.html", kBarePage);

    pf::WindowAttributes window_attributes;
    window_attributes.title = "bare";
    window_attributes.inner_size = pf::LogicalSize{800, 600};
    window_attributes.position = pf::LogicalPosition{0, 0};
    auto bare_window = h.platform().create_window(window_attributes, {});
    if (!bare_window) {
        std::fprintf(stderr, "ipc_bench: %s\n", bare_window.error().message.c_str());
        return 1;
    }
    Bare bare;
    pf::WebViewAttributes view_attributes;
    view_attributes.url = h.url("/bench-bare.html");
    view_attributes.custom_schemes = {"ipc"};
    auto bare_view = h.platform().create_webview(**bare_window, view_attributes, bare.handlers());
    if (!bare_view) {
        std::fprintf(stderr, "ipc_bench: %s\n", bare_view.error().message.c_str());
        return 1;
    }
    bare.view = bare_view->get();

    // bare+scripts: the shell's page with the page scripts and web view settings window
    // `main` gets, on bare handlers; only the native side differs from the shell's.
    h.serve("/bench-scripted.html", kShellPage);
    auto ipc_script = ipc::render_ipc_script("bare");
    ipc::PageScriptInputs inputs;
    inputs.window_label = "scripted";
    inputs.webview_label = "scripted";
    inputs.ipc_script = ipc_script ? &*ipc_script : nullptr;
    for (const auto& plugin : h.app().internals().plugins.snapshot()) {
        if (auto script = plugin->initialization_script_for_frames())
            inputs.plugin_scripts.push_back(std::move(*script));
    }
    auto scripts = ipc_script ? ipc::assemble_page_scripts(inputs) : std::unexpected(ipc_script.error());
    auto probe_window = h.platform().create_window(window_attributes, {});
    if (!scripts || !probe_window) {
        std::fprintf(stderr, "ipc_bench: %s\n",
                     (scripts ? probe_window.error() : scripts.error()).message.c_str());
        return 1;
    }
    Bare probe;
    probe.shell_scripts = true;
    pf::WebViewAttributes probe_attributes = view_attributes;
    probe_attributes.url = h.url("/bench-scripted.html");
    probe_attributes.user_scripts = std::move(*scripts);
    if (!h.app().internals().context->windows.empty()) {
        const auto& config = h.app().internals().context->windows.front();
        probe_attributes.drag_drop = config.drag_drop_enabled;
        probe_attributes.incognito = config.incognito;
        probe_attributes.transparent = config.transparent;
        probe_attributes.background_color = config.background_color;
        probe_attributes.user_agent = config.user_agent;
        probe_attributes.custom_schemes = {"vossa", "ipc"};
    }
    auto probe_view = h.platform().create_webview(**probe_window, probe_attributes, probe.handlers());
    if (!probe_view) {
        std::fprintf(stderr, "ipc_bench: %s\n", probe_view.error().message.c_str());
        return 1;
    }
    probe.view = probe_view->get();

    const std::string seq = std::to_string(kSequentialCalls);
    const std::string par = std::to_string(kParallelCalls) + ", " + std::to_string(kInFlight);
    const std::string big = std::to_string(kBigBytes);
    std::vector<Figure> figures = {
        {"scheme", "sequential calls/s", "bench.sequential(call, " + seq + ")",
         "bench.sequential(schemeCall, " + seq + ")", 0.9, true, kSequentialCalls},
        {"scheme", "64 in flight calls/s", "bench.parallel(call, " + par + ")",
         "bench.parallel(schemeCall, " + par + ")", 0.9, true, kParallelCalls},
        {"scheme", "10 MB raw trips/s",
         "bench.big(callRaw, " + big + ", " + std::to_string(kBigTripsScheme) + ")",
         "bench.big(schemeRaw, " + big + ", " + std::to_string(kBigTripsScheme) + ")", 0.8, false,
         kBigTripsScheme},
        {"message", "sequential calls/s", "bench.sequential(call, " + seq + ")",
         "bench.sequential(messageCall, " + seq + ")", 0.9, true, kSequentialCalls},
        {"message", "64 in flight calls/s", "bench.parallel(call, " + par + ")",
         "bench.parallel(messageCall, " + par + ")", 0.9, true, kParallelCalls},
        {"message", "10 MB raw trips/s",
         "bench.big(callRaw, " + big + ", " + std::to_string(kBigTripsMessage) + ")",
         "bench.big(messageRaw, " + big + ", " + std::to_string(kBigTripsMessage) + ")", 0.8, false,
         kBigTripsMessage},
    };
    std::erase_if(figures, [&](const Figure& f) { return !(f.path + " " + f.measure).starts_with(filter); });
    if (figures.empty()) {
        std::fprintf(stderr, "ipc_bench: no figure starts with \"%s\"\n", filter.c_str());
        return 2;
    }

    int counter = 0;
    // Why a figure could not be measured; any entry fails the run.
    std::vector<std::string> failures;
    // One timed expression on one page (looked up when the step runs, once the page is
    // there): sends it once, then waits for its report.
    std::vector<pid_t> web;
    auto step = [&counter, &failures, &web](const char* side, std::function<pf::WebView*()> view,
                                            std::function<std::optional<json>(std::string)> report,
                                            const std::string& expression, double* out, Cpu* cpu = nullptr) {
        const std::string name = std::string(side) + " " + std::to_string(counter++);
        auto sent = std::make_shared<bool>(false);
        auto before = std::make_shared<Cpu>();
        return AppHarness::Step([view, report, name, expression, out, sent, cpu, before, &failures, &web] {
            if (!*sent) {
                *sent = true;
                if (web.empty())
                    web = web_processes();
                if (cpu)
                    *before = cpu_now(web);
                view()->evaluate_script("benchRun(" + json(name).dump() + ", () => " + expression + ")");
            }
            auto r = report(name);
            if (!r)
                return false;
            if (cpu) {
                const Cpu after = cpu_now(web);
                *cpu = {after.ui_main - before->ui_main, after.ui_other - before->ui_other,
                        after.web - before->web, after.web_main - before->web_main};
            }
            if (r->contains("ok") && (*r)["ok"].is_number() && (*r)["ok"].get<double>() > 0)
                *out = (*r)["ok"].get<double>();
            else
                failures.push_back(name + ": " + expression + " gave " + r->dump());
            return true;
        });
    };
    auto shell_step = [&](const std::string& expression, double* out, Cpu* cpu = nullptr) {
        return step(
            "shell", [&h] { return h.webview(); }, [&h](const std::string& n) { return h.report(n); },
            expression, out, cpu);
    };
    auto bare_step = [&](const std::string& expression, double* out, Cpu* cpu = nullptr) {
        return step(
            "bare", [&bare] { return bare.view; }, [&bare](const std::string& n) { return bare.report(n); },
            expression, out, cpu);
    };

    auto probe_step = [&](const std::string& expression, double* out, Cpu* cpu = nullptr) {
        return step(
            "bare+scripts", [&probe] { return probe.view; },
            [&probe](const std::string& n) { return probe.report(n); }, expression, out, cpu);
    };

    for (auto& f : figures) {
        f.shell.assign(round_count, 0);
        f.bare.assign(round_count, 0);
        f.probe.assign(round_count, 0);
        f.shell_cpu.assign(round_count, {});
        f.bare_cpu.assign(round_count, {});
        f.probe_cpu.assign(round_count, {});
    }
    double ignored = 0;
    std::vector<AppHarness::Step> steps = {h.page_loaded("/bench-shell.html"), [&] { return bare.loaded; },
                                           [&] { return probe.loaded; }};
    // Warm both paths up (JIT, preflight cache, processes).
    steps.push_back(shell_step("bench.sequential(call, 300)", &ignored));
    steps.push_back(bare_step("bench.sequential(schemeCall, 300)", &ignored));
    steps.push_back(bare_step("bench.sequential(messageCall, 300)", &ignored));
    steps.push_back(probe_step("bench.sequential(call, 300)", &ignored));
    bool switched = false;
    for (auto& f : figures) {
        if (f.path == "message" && !switched) {
            switched = true;
            steps.push_back(h.call([&h] { h.fail_scheme_requests(1); }));
            steps.push_back(shell_step("bench.sequential(call, 300)", &ignored));
            steps.push_back(h.call([&probe] { probe.failing_scheme_requests = 1; }));
            steps.push_back(probe_step("bench.sequential(call, 300)", &ignored));
        }
        for (int round = 0; round < round_count; ++round) {
            // Alternate which goes first, so neither always runs on a fresher process.
            if (round % 2 == 0) {
                steps.push_back(shell_step(f.shell_expression, &f.shell[round], &f.shell_cpu[round]));
                steps.push_back(bare_step(f.bare_expression, &f.bare[round], &f.bare_cpu[round]));
            } else {
                steps.push_back(bare_step(f.bare_expression, &f.bare[round], &f.bare_cpu[round]));
                steps.push_back(shell_step(f.shell_expression, &f.shell[round], &f.shell_cpu[round]));
            }
            if (f.probed)
                steps.push_back(probe_step(f.shell_expression, &f.probe[round], &f.probe_cpu[round]));
        }
    }
    const auto started = std::chrono::steady_clock::now();
    const int code = h.run(std::move(steps));
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    bare_view->reset();
    bare_window->reset();
    probe_view->reset();
    probe_window->reset();
    if (code != 0) {
        std::fprintf(stderr, "ipc_bench: the run ended with %d\n%s", code, h.diagnostics().c_str());
        return 1;
    }
    const bool message_path =
        std::any_of(figures.begin(), figures.end(), [](const Figure& f) { return f.path == "message"; });
    if (message_path && h.script_message_count() == 0) {
        std::fprintf(stderr, "ipc_bench: the shell never took the message path\n");
        return 1;
    }

    std::printf("IPC round trips in WebKitGTK %s (median of %d interleaved rounds; %.0f s)\n",
                ORVANE_E2E_WEBKIT_VERSION, round_count, seconds);
    std::printf("%-8s %-22s %16s %16s %14s %7s %13s\n", "path", "figure", "shell (spread)", "bare (spread)",
                "ratio (spread)", "target", "bare+scripts");
    int missed = 0;
    for (const auto& f : figures) {
        const auto each = ratios(f.shell, f.bare);
        const double ratio = median(each);
        char probed[32] = "-";
        if (f.probed)
            std::snprintf(probed, sizeof probed, "%.2f", median(ratios(f.probe, f.bare)));
        char shell[32], bare_cell[32], ratio_cell[32];
        std::snprintf(shell, sizeof shell, "%.1f (%.0f%%)", median(f.shell), 100 * spread(f.shell));
        std::snprintf(bare_cell, sizeof bare_cell, "%.1f (%.0f%%)", median(f.bare), 100 * spread(f.bare));
        std::snprintf(ratio_cell, sizeof ratio_cell, "%.2f (%.0f%%)", ratio, 100 * spread(each));
        const bool below = ratio < f.target;
        missed += below;
        std::printf("%-8s %-22s %16s %16s %14s %7.2f %13s%s\n", f.path.c_str(), f.measure.c_str(), shell,
                    bare_cell, ratio_cell, f.target, probed, below ? "  (below target)" : "");
    }
    std::printf("CPU per call, median of the rounds, microseconds (UI main thread / other UI threads / web "
                "processes (their main threads)):\n");
    for (const auto& f : figures) {
        auto cell = [&f](const std::vector<Cpu>& cpu) {
            std::vector<double> main, other, web, web_main;
            for (const auto& c : cpu) {
                main.push_back(c.ui_main / 1000 / f.calls);
                other.push_back(c.ui_other / 1000 / f.calls);
                web.push_back(c.web / 1000 / f.calls);
                web_main.push_back(c.web_main / 1000 / f.calls);
            }
            char text[64];
            std::snprintf(text, sizeof text, "%.1f / %.1f / %.1f (%.1f)", median(main), median(other),
                          median(web), median(web_main));
            return std::string(text);
        };
        std::printf("  %-8s %-22s shell %-31s bare %-31s bare+scripts %s\n", f.path.c_str(),
                    f.measure.c_str(), cell(f.shell_cpu).c_str(), cell(f.bare_cpu).c_str(),
                    f.probed ? cell(f.probe_cpu).c_str() : "-");
    }
    std::printf("rounds' ratios (shell / bare):\n");
    for (const auto& f : figures) {
        std::string line;
        for (double r : ratios(f.shell, f.bare)) {
            char cell[16];
            std::snprintf(cell, sizeof cell, " %.2f", r);
            line += cell;
        }
        std::printf("  %-8s %-22s%s\n", f.path.c_str(), f.measure.c_str(), line.c_str());
    }
    if (!failures.empty()) {
        std::fprintf(stderr, "ipc_bench: %zu measurement(s) failed, so the figures above are incomplete:\n",
                     failures.size());
        for (const auto& failure : failures)
            std::fprintf(stderr, "  %s\n", failure.c_str());
        return 1;
    }
    if (missed > 0) {
        std::fprintf(stderr, "ipc_bench: %d figure(s) below target\n", missed);
        return 1;
    }
    return 0;
}

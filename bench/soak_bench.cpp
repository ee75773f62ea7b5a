// Soak: the whole shell in WebKitGTK under a private Xvfb, its page making calls for a
// few minutes, and the memory the UI process and the web process hold, read after a
// warm-up, after each phase and at the end:
//
//   invokes   200 000 `invoke` calls of an echo command, 64 in flight, each answer checked;
//   events    100 000 page emissions, each heard by 10 page listeners;
//   menus     10 000 cycles of a menu item (with a click channel) and an image, each made
//             and closed;
//   windows   100 windows with a web view, each created and destroyed (the bench's own
//             grant adds the two commands; the shipped one has neither);
//   reloads   100 top-level reloads, each after the page made listeners, a menu item with
//             a channel and an image.
//
// After the last reload the shell must hold nothing the pages made: the web view's
// resource table, page listeners, menu channels and parked channel data are read and
// must be empty. The UI process may grow by at most 2 MiB from the warm-up to the end.
// Before each reading the UI process gives its free heap back (malloc_trim, and WebKit's
// own allocator's release of its free pages), so what is counted is memory still in use,
// not what the allocators keep for later; each reading is
// the smallest of five over a second, after a second of rest. Exits non-zero
// when a phase fails, the growth is over the goal or something survived.
//
// Usage: soak_bench [scale] [phase...]: every count multiplied by scale (default 1; 0.1 for a
// quick look); with phases named (invokes, events, menus, windows, reloads) only those run
// after the warm-up, so one can be traced alone or its slope read at another scale.

#include "app_harness.h"
#include "desktop.h"
#include "echo_plugin.h"
#include "web_processes.h"

#include "app/build_settings.h"
#include "event/events.h"
#include "event/registry.h"
#include "ipc/authority.h"
#include "ipc/channel.h"
#include "manager/window_manager.h"
#include "plugins/menu/menu_state.h"
#include "resources/resources_plugin.h"

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::embedded {
extern const std::string_view grants_json;
}

using namespace orvane;
using namespace orvane::e2e;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr long kGrowthLimitKib = 2 * 1024;
constexpr int kReadings = 5;

// The page's side of every phase. Each answers what it did, or throws what went wrong.
constexpr const char* kSoakPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>soak</title>
<script>
const internals = window.__VOSSA_INTERNALS__;
const invoke = (cmd, args) => internals.invoke(cmd, args);
// Runs one(i) for i below n, `width` at a time.
async function pool(n, width, one) {
  let next = 0;
  const worker = async () => { while (next < n) await one(next++); };
  await Promise.all(Array.from({ length: width }, worker));
}
const until = async (condition, what) => {
  const deadline = performance.now() + 10000;
  while (!condition()) {
    if (performance.now() > deadline) throw new Error('timed out waiting for ' + what);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
};
async function listen(event, count, heard) {
  const ids = [];
  for (let k = 0; k < count; k++) {
    const handler = internals.transformCallback(() => heard[k]++);
    ids.push(await invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler }));
  }
  return ids;
}
const pixels = Array.from({ length: 64 }, (_, i) => i);
async function menuAndImage(i) {
  const handler = internals.transformCallback(() => {});
  const [item] = await invoke('plugin:menu|new',
      { kind: 'MenuItem', options: { text: 'Item ' + i }, handler: '__CHANNEL__:' + handler });
  const image = await invoke('plugin:image|new', { rgba: pixels, width: 4, height: 4 });
  return [item, image];
}
window.soak = {
  async invokes(n) {
    let wrong = 0;
    await pool(n, 64, async (i) => {
      const answer = await invoke('plugin:notification|show', { n: i, text: 'x' });
      if (!answer || answer.n !== i || answer.text !== 'x') wrong++;
    });
    if (wrong) throw new Error(wrong + ' wrong answers');
    return n;
  },
  async events(n, listeners) {
    const heard = new Array(listeners).fill(0);
    const ids = await listen('soak:tick', listeners, heard);
    await pool(n, 64, (i) => invoke('plugin:event|emit', { event: 'soak:tick', payload: { n: i } }));
    await until(() => heard.every((h) => h >= n), 'every listener to hear ' + n + ' events');
    for (const eventId of ids) await invoke('plugin:event|unlisten', { event: 'soak:tick', eventId });
    if (heard.some((h) => h !== n)) throw new Error('heard ' + heard.join(','));
    return n * listeners;
  },
  async menus(n) {
    await pool(n, 8, async (i) => {
      for (const rid of await menuAndImage(i)) await invoke('plugin:resources|close', { rid });
    });
    return n;
  },
  async windows(n, url) {
    for (let i = 0; i < n; i++) {
      const label = 'soak-' + i;
      await invoke('plugin:webview|create_webview_window', { options: { label, url, width: 200, height: 150 } });
      await invoke('plugin:window|destroy', { label });
    }
    return n;
  },
  // What one document leaves behind for its reload to drop.
  async make() {
    const heard = [0];
    await listen('soak:left', 10, heard);
    await menuAndImage(0);
    return true;
  },
};
</script></head><body><h1>soak</h1></body></html>)HTML";

// The shipped grant with window creation and destruction added.
std::shared_ptr<const ipc::CommandAuthority> soak_authority() {
    json data = json::parse(embedded::grants_json);
    for (const char* extra : {"core:webview:allow-create-webview-window", "core:window:allow-destroy"})
        data["capability"]["permissions"].push_back(extra);
    auto authority = ipc::build_authority(data, build_settings::kAppOrigin);
    return authority ? *authority : nullptr;
}

long status_kib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":"))
            return std::atol(line.c_str() + field.size() + 1);
    }
    return 0;
}

struct Sample {
    std::string phase;
    long ui_kib = 0;
    long ui_file_kib = 0; // of it, pages of mapped files (libraries, fonts) and shared memory
    long heap_kib = 0;    // of it, what malloc has handed out and not had back
    long web_kib = 0;     // every web process, summed
    size_t web_processes = 0;
    size_t windows = 0; // in the shell's tables
    size_t webviews = 0;
    double seconds = 0;
};

// WebKit's own allocator in this process (bmalloc), which keeps freed pages for a while
// as malloc does; null where the library does not export it.
void (*const release_webkit_free_memory)() =
    reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "_ZN3WTF27releaseFastMallocFreeMemoryEv"));

Sample sample(const std::string& phase, std::chrono::steady_clock::time_point started) {
    if (release_webkit_free_memory)
        release_webkit_free_memory();
    malloc_trim(0);
    const struct mallinfo2 heap = mallinfo2();
    Sample s{phase,
             status_kib(getpid(), "VmRSS"),
             status_kib(getpid(), "RssFile") + status_kib(getpid(), "RssShmem"),
             static_cast<long>((heap.uordblks + heap.hblkhd) / 1024),
             0,
             0,
             0,
             0,
             std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()};
    for (pid_t pid : web_processes()) {
        s.web_kib += status_kib(pid, "VmRSS");
        ++s.web_processes;
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    if (!(scale > 0)) {
        std::fprintf(stderr, "usage: soak_bench [scale] [invokes|events|menus|windows|reloads...]\n");
        return 2;
    }
    std::vector<std::string> only(argv + std::min(argc, 2), argv + argc);
    auto runs = [&only](const std::string& name) {
        return only.empty() || std::ranges::find(only, name) != only.end();
    };
    auto count = [scale](long n) { return std::to_string(std::max(1L, static_cast<long>(n * scale))); };
    PrivateDesktop desktop;
    if (auto error = desktop.start(); !error.empty()) {
        std::fprintf(stderr, "soak_bench: %s\n", error.c_str());
        return 1;
    }
    auto authority = soak_authority();
    if (!authority) {
        std::fprintf(stderr, "soak_bench: the grant with window commands does not build\n");
        return 1;
    }
    auto loads = std::make_shared<std::atomic<int>>(0);
    auto load_counter = PluginBuilder("soak-loads")
                            .on_page_load([loads](const WebviewRef& ref, const PageLoadPayload& load) {
                                if (ref.label == "main" && load.state == platform::PageLoadState::Finished)
                                    ++*loads;
                            })
                            .build();
    AppHarness h({.page = "/soak.html",
                  .plugins = {echo_plugin(), load_counter},
                  .authority = authority,
                  .limit = std::chrono::minutes(30),
                  .record_calls = false});
    if (!h.ok()) {
        std::fprintf(stderr, "soak_bench: %s\n", h.error().c_str());
        return 1;
    }
    h.serve("/soak.html", kSoakPage);

    const auto started = std::chrono::steady_clock::now();
    std::vector<Sample> samples;
    std::vector<std::string> failures;
    int reports = 0;
    // Runs one phase in the page and checks that it answered.
    auto phase = [&](const std::string& expression) {
        const std::string name = "phase " + std::to_string(reports++);
        return std::vector<AppHarness::Step>{h.evaluate(name, expression),
                                             h.call([&h, &failures, name, expression] {
                                                 const auto r = h.result(name);
                                                 if (!r.contains("ok"))
                                                     failures.push_back(expression + " gave " + r.dump());
                                             })};
    };
    // The processes settle (the page's collector runs on idle, the engine's allocator gives
    // pages back a moment after they were freed), then both are read a few times; the
    // reading with the smallest UI figure is kept: memory at rest, not a passing peak.
    auto reading = [&](const std::string& name) {
        std::vector<AppHarness::Step> out{h.pause(std::chrono::milliseconds(1000))};
        for (int i = 0; i < kReadings; ++i) {
            out.push_back(h.call([&h, &samples, name, started, i] {
                Sample s = sample(name, started);
                s.windows = window_table(h.app()).labels().size();
                s.webviews = webview_table(h.app()).labels().size();
                if (i == 0)
                    samples.push_back(s);
                else if (s.ui_kib < samples.back().ui_kib)
                    samples.back() = s;
            }));
            out.push_back(h.pause(std::chrono::milliseconds(200)));
        }
        return out;
    };
    auto reload = [&h, loads] {
        auto target = std::make_shared<int>(-1);
        return AppHarness::Step([&h, loads, target] {
            if (*target < 0) {
                *target = *loads + 1;
                h.webview()->reload();
            }
            return *loads >= *target;
        });
    };
    auto reloads = [&](long n) {
        std::vector<AppHarness::Step> steps;
        for (long i = 0; i < n; ++i) {
            auto made = phase("soak.make()");
            steps.insert(steps.end(), made.begin(), made.end());
            steps.push_back(reload());
        }
        return steps;
    };

    std::vector<AppHarness::Step> steps{h.page_loaded("/soak.html")};
    auto add = [&steps](std::vector<AppHarness::Step> more) {
        steps.insert(steps.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    };
    const std::string window_url = json(h.url("/blank.html")).dump();
    // Warm-up: every phase once, small.
    add(phase("soak.invokes(" + count(2000) + ")"));
    add(phase("soak.events(" + count(1000) + ", 10)"));
    add(phase("soak.menus(" + count(200) + ")"));
    add(phase("soak.windows(" + count(5) + ", " + window_url + ")"));
    add(reloads(std::max(1L, static_cast<long>(5 * scale))));
    add(reading("warm-up"));
    if (runs("invokes")) {
        add(phase("soak.invokes(" + count(200000) + ")"));
        add(reading("invokes"));
    }
    if (runs("events")) {
        add(phase("soak.events(" + count(100000) + ", 10)"));
        add(reading("events"));
    }
    if (runs("menus")) {
        add(phase("soak.menus(" + count(10000) + ")"));
        add(reading("menus"));
    }
    if (runs("windows")) {
        add(phase("soak.windows(" + count(100) + ", " + window_url + ")"));
        add(reading("windows"));
    }
    if (runs("reloads"))
        add(reloads(std::max(1L, static_cast<long>(100 * scale))));
    steps.push_back(h.pause(std::chrono::milliseconds(200)));
    // What survived the last reload.
    struct Left {
        size_t resources = 0, listeners = 0, menu_channels = 0, parked = 0;
    } left;
    add({h.call([&h, &left] {
        const AppHandle app = h.app();
        if (auto table = resources::resource_tables(app)->find_webview("main"))
            left.resources = table->size();
        if (auto listeners = event::listeners_of(app)) {
            for (const auto& [name, ids] : listeners->page_listeners_of("main"))
                left.listeners += ids.size();
        }
        if (auto menus = app.state<plugins::menu::MenuState>())
            left.menu_channels = menus->channels.count_for("main");
        if (auto queue = app.state<ipc::ChannelDataIpcQueue>())
            left.parked = queue->size();
    })});
    add(reading(runs("reloads") ? "reloads (end)" : "end"));

    const int code = h.run(std::move(steps));
    if (code != 0) {
        std::fprintf(stderr, "soak_bench: the run ended with %d\n%s", code, h.diagnostics().c_str());
        return 1;
    }
    std::printf("Soak in WebKitGTK %s, counts x%g (%.0f s); RSS after malloc_trim in the UI process\n",
                ORVANE_E2E_WEBKIT_VERSION, scale,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    std::printf("%-16s %7s %9s %9s %9s %9s %9s %9s %9s %5s %7s %5s\n", "after", "time s", "UI KiB", "UI chg",
                "file chg", "UI heap", "heap chg", "web KiB", "web chg", "procs", "windows", "views");
    const Sample* previous = nullptr;
    for (const auto& s : samples) {
        char change[32] = "-", file_change[32] = "-", heap_change[32] = "-", web_change[32] = "-";
        if (previous) {
            std::snprintf(change, sizeof change, "%+ld", s.ui_kib - previous->ui_kib);
            std::snprintf(file_change, sizeof file_change, "%+ld", s.ui_file_kib - previous->ui_file_kib);
            std::snprintf(heap_change, sizeof heap_change, "%+ld", s.heap_kib - previous->heap_kib);
            std::snprintf(web_change, sizeof web_change, "%+ld", s.web_kib - previous->web_kib);
        }
        std::printf("%-16s %7.1f %9ld %9s %9s %9ld %9s %9ld %9s %5zu %7zu %5zu\n", s.phase.c_str(), s.seconds,
                    s.ui_kib, change, file_change, s.heap_kib, heap_change, s.web_kib, web_change,
                    s.web_processes, s.windows, s.webviews);
        previous = &s;
    }
    bool ok = failures.empty();
    if (samples.size() >= 2) {
        const long growth = samples.back().ui_kib - samples.front().ui_kib;
        const bool over = growth > kGrowthLimitKib;
        std::printf("UI growth from warm-up to end: %+ld KiB (goal at most %ld KiB)%s\n", growth,
                    kGrowthLimitKib, over ? "  (over the goal)" : "");
        ok = ok && !over;
    } else {
        failures.push_back("the readings are missing");
    }
    // Without the reloads the pages' leftovers are still theirs.
    if (runs("reloads")) {
        std::printf("left after the last reload: %zu resources, %zu page listeners, %zu menu channels, %zu "
                    "parked channel bodies\n",
                    left.resources, left.listeners, left.menu_channels, left.parked);
        if (left.resources || left.listeners || left.menu_channels || left.parked)
            failures.push_back("the last reload left what the page before it made");
    }
    for (const auto& failure : failures)
        std::fprintf(stderr, "soak_bench: %s\n", failure.c_str());
    return ok && failures.empty() ? 0 : 1;
}

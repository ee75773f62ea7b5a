// Start-up time and peak memory of the shell next to a minimal WebKitGTK program
// (bench/startup/minimal_webkit.cpp: one window of the shell's 1440x920 size, one web
// view) loading the same local page, under a private Xvfb, runs interleaved:
//
//   start-up    the driver reads CLOCK_REALTIME just before exec; the page posts Date.now()
//               (the same clock) from its `load` handler to the driver's server. The time
//               the page request reached the server is kept too: what a program does
//               before it asks for the page shows there.
//   peak RSS    VmHWM of the UI process, and the sum over all its descendants (the web
//               engine's processes), read a fixed while after `load`.
//
// Usage: startup_bench [runs per program, default 9] [directory]. Prints every run, the
// ratios per pair, their medians and spread; exits non-zero when a figure could not be
// measured (a run whose page request the server never saw included) or misses its target. With a directory,
// the UI process's memory map with its resident sizes
// (/proc/PID/smaps) is copied there at the memory reading of each run, to tell where
// the memory goes.

#include "bench_stats.h"
#include "desktop.h"
#include "session_bus.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

extern char** environ;

namespace {

using orvane::bench::median;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The shell under test loads this address (its build settings say so), so the minimal
// program gets it too. The driver runs in a network namespace of its own when it may.
constexpr int kPort = 23000;
constexpr const char* kUrl = "http://localhost:23000/startup";
// How long after `load` the memory figures are read: both programs settle the same while.
constexpr auto kSettle = 1500ms;
constexpr auto kRunLimit = 60s;

constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Orvane</title>
<style>body { font: 15px sans-serif; margin: 2em; } li { margin: .2em 0; }</style>
</head><body><h1>Dashboard</h1><ul><li>Projects</li><li>Reports</li><li>Settings</li></ul>
<script>
addEventListener('load', () => {
  fetch('/loaded?t=' + Date.now(), { method: 'POST' });
});
</script></body></html>)";

// CLOCK_REALTIME, the clock of the page's Date.now(), in milliseconds.
double realtime_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What the page server saw of the current run.
struct Sightings {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<double> requested; // page request reached the server, realtime ms
    std::optional<double> loaded;    // the page's `load`, its own Date.now()

    void reset() {
        std::lock_guard lock(mutex);
        requested.reset();
        loaded.reset();
    }
};

std::optional<long> vm_hwm_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:"))
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return std::nullopt;
}

std::optional<pid_t> parent_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces and parentheses: the fields follow the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) != 2)
        return std::nullopt;
    return ppid;
}

std::vector<pid_t> descendants_of(pid_t root) {
    std::map<pid_t, pid_t> parents;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::stoi(name);
        if (auto parent = parent_of(pid))
            parents[pid] = *parent;
    }
    std::vector<pid_t> found{root};
    for (size_t i = 0; i < found.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == found[i])
                found.push_back(pid);
        }
    }
    found.erase(found.begin());
    return found;
}

bool alive(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
        return false;
    return ::kill(pid, 0) == 0;
}

// Ends the UI process, then the engine processes it leaves behind (the driver adopts
// them as a subreaper): each by its own id, forcefully only when it does not go.
void end_run(pid_t ui, const std::vector<pid_t>& helpers) {
    ::kill(ui, SIGTERM);
    int status = 0;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         ::waitpid(ui, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(10ms);
    if (::kill(ui, 0) == 0) {
        ::kill(ui, SIGKILL);
        ::waitpid(ui, &status, 0);
    }
    for (pid_t helper : helpers) {
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (alive(helper) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        if (alive(helper)) {
            ::kill(helper, SIGKILL);
            ::waitpid(helper, &status, 0);
        }
    }
}

struct Run {
    double request_ms = 0; // exec → page request
    double load_ms = 0;    // exec → `load`
    long ui_kib = 0;       // UI process VmHWM
    long all_kib = 0;      // UI and every descendant, summed
};

// Where the UI processes' memory maps go; empty: nowhere.
fs::path g_smaps_dir;
int g_smaps_count = 0;

// One start of `argv[0]`; the reason it could not be measured otherwise.
std::variant<Run, std::string> measure(Sightings& seen, const std::vector<std::string>& args) {
    seen.reset();
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const double started = realtime_ms();
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return "cannot start " + args[0];

    Run run;
    {
        std::unique_lock lock(seen.mutex);
        if (!seen.changed.wait_for(lock, kRunLimit, [&] { return seen.loaded.has_value(); })) {
            lock.unlock();
            end_run(pid, descendants_of(pid));
            return args[0] + ": the page reported no load within " + std::to_string(kRunLimit.count()) + " s";
        }
        if (!seen.requested) {
            lock.unlock();
            end_run(pid, descendants_of(pid));
            return args[0] + ": the page loaded but its server saw no request for it";
        }
        run.request_ms = *seen.requested - started;
        run.load_ms = *seen.loaded - started;
    }
    std::this_thread::sleep_for(kSettle);
    const auto helpers = descendants_of(pid);
    const auto ui = vm_hwm_kib(pid);
    if (!g_smaps_dir.empty()) {
        // /proc files report no size: read, not copied.
        std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
        std::ofstream(g_smaps_dir / (fs::path(args[0]).filename().string() + "-" +
                                     std::to_string(g_smaps_count++) + ".smaps"))
            << in.rdbuf();
    }
    std::optional<std::string> missing;
    if (!ui)
        missing = args[0] + ": no VmHWM for the UI process (it ended?)";
    run.ui_kib = ui.value_or(0);
    run.all_kib = run.ui_kib;
    for (pid_t helper : helpers)
        run.all_kib += vm_hwm_kib(helper).value_or(0);
    if (helpers.empty())
        missing = args[0] + ": no web engine process found under the UI process";
    end_run(pid, helpers);
    if (missing)
        return *missing;
    return run;
}

struct Figure {
    const char* name;
    double Run::*value = nullptr;
    long Run::*kib = nullptr;
    double target; // 0: shown, no target
    double get(const Run& r) const { return value ? r.*value : static_cast<double>(r.*kib); }
};

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
    if (argc > 2) {
        g_smaps_dir = fs::absolute(argv[2]);
        fs::create_directories(g_smaps_dir);
    }
    if (runs < 1) {
        std::fprintf(stderr, "startup_bench: runs must be a positive number\n");
        return 2;
    }
    const fs::path dir = fs::canonical("/proc/self/exe").parent_path();
    const fs::path shell = dir / "orvane_startup_shell";
    const fs::path minimal = dir / "startup_minimal";
    for (const auto& program : {shell, minimal}) {
        if (!fs::exists(program)) {
            std::fprintf(stderr, "startup_bench: %s is not built\n", program.c_str());
            return 1;
        }
    }
    // Engine processes left by an ended UI process come to the driver, which reaps them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    orvane::e2e::PrivateDesktop desktop;
    if (auto error = desktop.start(); !error.empty()) {
        std::fprintf(stderr, "startup_bench: %s\n", error.c_str());
        return 1;
    }
    // A desktop session has a bus; the shell's single-instance check uses it.
    orvane::e2e::PrivateSessionBus bus;
    if (auto error = bus.start(); !error.empty()) {
        std::fprintf(stderr, "startup_bench: %s\n", error.c_str());
        return 1;
    }

    Sightings seen;
    httplib::Server server;
    server.Get("/startup", [&](const httplib::Request&, httplib::Response& response) {
        {
            std::lock_guard lock(seen.mutex);
            seen.requested = realtime_ms();
        }
        // Never from the engine's cache: every run asks the server, which notes when.
        response.set_header("Cache-Control", "no-store");
        response.set_content(kPage, "text/html; charset=utf-8");
    });
    server.Post("/loaded", [&](const httplib::Request& request, httplib::Response& response) {
        const double t = std::strtod(request.get_param_value("t").c_str(), nullptr);
        {
            std::lock_guard lock(seen.mutex);
            if (t > 0)
                seen.loaded = t;
        }
        seen.changed.notify_all();
        response.set_content("", "text/plain");
    });
    if (!server.bind_to_port("127.0.0.1", kPort)) {
        std::fprintf(stderr, "startup_bench: cannot listen on 127.0.0.1:%d%s\n", kPort,
                     desktop.private_network() ? "" : " (no private network namespace; is the port taken?)");
        return 1;
    }
    std::thread serving([&] { server.listen_after_bind(); });
    auto stop_server = [&] {
        server.stop();
        serving.join();
    };

    const std::vector<std::string> shell_args = {shell.string()};
    const std::vector<std::string> minimal_args = {minimal.string(), kUrl};

    // One discarded start of each: caches, fonts and data directories exist afterwards for both.
    for (const auto* args : {&shell_args, &minimal_args}) {
        if (auto r = measure(seen, *args); std::holds_alternative<std::string>(r)) {
            std::fprintf(stderr, "startup_bench: %s\n", std::get<std::string>(r).c_str());
            stop_server();
            return 1;
        }
    }

    std::vector<Run> shell_runs;
    std::vector<Run> minimal_runs;
    for (int i = 0; i < runs; ++i) {
        // Alternate which goes first, so neither always follows the other.
        const bool shell_first = i % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool is_shell = (k == 0) == shell_first;
            auto r = measure(seen, is_shell ? shell_args : minimal_args);
            if (auto* reason = std::get_if<std::string>(&r)) {
                std::fprintf(stderr, "startup_bench: %s\n", reason->c_str());
                stop_server();
                return 1;
            }
            (is_shell ? shell_runs : minimal_runs).push_back(std::get<Run>(r));
        }
    }
    stop_server();

    const Figure figures[] = {
        {"exec -> page request (ms)", &Run::request_ms, nullptr, 0},
        {"exec -> load (ms)", &Run::load_ms, nullptr, 1.02},
        {"UI peak RSS (KiB)", nullptr, &Run::ui_kib, 1.03},
        {"all processes peak RSS (KiB)", nullptr, &Run::all_kib, 0},
    };
    std::printf("Start-up and peak memory, shell vs minimal WebKitGTK program, %d interleaved runs%s\n", runs,
                desktop.private_network() ? "" : " (shared network)");
    std::printf("\nper run (shell / minimal = ratio):\n");
    for (const auto& f : figures) {
        std::printf("%-30s", f.name);
        for (int i = 0; i < runs; ++i) {
            const double s = f.get(shell_runs[i]);
            const double m = f.get(minimal_runs[i]);
            std::printf("  %.0f/%.0f=%.3f", s, m, m > 0 ? s / m : 0.0);
        }
        std::printf("\n");
    }
    std::printf("\n%-30s %10s %10s %7s %7s %7s %7s  %s\n", "figure", "shell", "minimal", "ratio", "min",
                "max", "target", "");
    int failed = 0;
    for (const auto& f : figures) {
        std::vector<double> s, m, ratios;
        for (int i = 0; i < runs; ++i) {
            s.push_back(f.get(shell_runs[i]));
            m.push_back(f.get(minimal_runs[i]));
            if (m.back() <= 0) {
                std::fprintf(stderr, "startup_bench: %s of the minimal program is not positive\n", f.name);
                ++failed;
                continue;
            }
            ratios.push_back(s.back() / m.back());
        }
        if (ratios.empty())
            continue;
        const double ms = median(s);
        const double mm = median(m);
        const double ratio = ms / mm;
        char target[16] = "-";
        if (f.target > 0)
            std::snprintf(target, sizeof target, "%.2f", f.target);
        const bool missed = f.target > 0 && ratio > f.target;
        std::printf("%-30s %10.1f %10.1f %7.3f %7.3f %7.3f %7s  %s\n", f.name, ms, mm, ratio,
                    *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()), target, missed ? "(above target)" : "");
        if (missed) {
            std::fprintf(
                stderr,
                "startup_bench: %s: the shell is at %.3f of the minimal program, above the target %.2f\n",
                f.name, ratio, f.target);
            ++failed;
        }
    }
    std::printf("\nratio: of the medians; min and max: of the per-run ratios\n");
    return failed ? 1 : 0;
}

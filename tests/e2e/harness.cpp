/*
 * Runs a platform loop under a time limit and serves the test pages from a background thread. A
 * LoopTicker thread only posts ticks; the tick of `run_until` executes on the loop, asks `done`
 * and exits with 0 or kTimedOut. LoopTicker and PageServer each own a thread that their destructor
 * stops and joins.
 */
#include "harness.h"

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace orvane::e2e {

namespace {

struct LoopWatch {
    std::atomic<bool> active{true};
    std::function<bool()> done;
};

std::atomic<bool> g_gtk_started{false};

} // namespace

bool gtk_started() {
    return g_gtk_started.load();
}
void mark_gtk_started() {
    g_gtk_started = true;
}

LoopTicker::LoopTicker(platform::Platform& platform, std::chrono::milliseconds interval,
                       std::chrono::milliseconds limit, std::function<void(bool late)> tick) {
    // Each posted call shares ownership of the function, so a tick still queued when the ticker is
    // destroyed has something valid to call.
    auto shared_tick = std::make_shared<std::function<void(bool)>>(std::move(tick));
    m_thread = std::thread([this, &platform, interval, limit, shared_tick] {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(m_mutex);
        // False means the interval passed and a tick is due; true means `m_stop` was set, which
        // ends the wait early.
        while (!m_wake.wait_for(lock, interval, [&] { return m_stop; })) {
            const bool late = std::chrono::steady_clock::now() >= deadline;
            platform.post([shared_tick, late] { (*shared_tick)(late); });
            if (late)
                break;
        }
    });
}

LoopTicker::~LoopTicker() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

int run_until(platform::Platform& platform, std::function<void()> on_ready, std::function<bool()> done,
              std::chrono::milliseconds limit) {
    auto watch = std::make_shared<LoopWatch>();
    watch->done = std::move(done);
    LoopTicker ticker(platform, std::chrono::milliseconds(20), limit, [watch, &platform](bool late) {
        // Ticks already queued when an exit was requested do nothing, so neither `done` nor `exit`
        // is called again.
        if (!watch->active)
            return;
        // The limit is tested first: a late tick ends the run with 124 even if `done` would now
        // answer true.
        if (late) {
            watch->active = false;
            platform.exit(kTimedOut);
        } else if (watch->done && watch->done()) {
            watch->active = false;
            platform.exit(0);
        }
    });
    const int code = platform.run(platform::LoopHandlers{std::move(on_ready), {}});
    // Needed when something other than a tick ended the loop, as the watch is then still active.
    watch->active = false;
    return code;
}

PageServer::PageServer() : m_server(std::make_unique<httplib::Server>()) {
    m_server->set_mount_point("/", ORVANE_E2E_PAGES_DIR);
    // One request per connection: a kept-alive connection would hold `stop` for seconds.
    m_server->set_keep_alive_max_count(1);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    // Connections made before the thread listens wait in the socket's backlog.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

PageServer::~PageServer() {
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string PageServer::origin() const {
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string PageServer::url(const std::string& path) const {
    return origin() + path;
}

} // namespace orvane::e2e

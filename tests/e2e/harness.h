#pragma once

// What the end-to-end tests share: the private X server, a loop runner that can never
// hang, a page server on 127.0.0.1 and screen captures.

#include "platform/platform.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace orvane::e2e {

// Posts `tick(false)` to the loop every `interval` and, once `limit` has passed,
// `tick(true)` as the last one, until destroyed; the loop thereby never waits on anything
// the test cannot end. Ticks run on the loop's thread.
class LoopTicker {
  public:
    LoopTicker(platform::Platform& platform, std::chrono::milliseconds interval,
               std::chrono::milliseconds limit, std::function<void(bool late)> tick);
    ~LoopTicker();
    LoopTicker(const LoopTicker&) = delete;
    LoopTicker& operator=(const LoopTicker&) = delete;

  private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

// The exit code `run_until` returns when the time limit ended the loop.
constexpr int kTimedOut = 124;

// Runs `platform`'s loop: `on_ready` at its first iteration, then until `done` (checked on
// the main thread every few milliseconds) answers true (exit code 0), the test calls
// `exit` itself, or `limit` passes (kTimedOut).
int run_until(platform::Platform& platform, std::function<void()> on_ready, std::function<bool()> done,
              std::chrono::milliseconds limit = std::chrono::seconds(45));

// Serves the test pages (tests/e2e/pages) over HTTP on 127.0.0.1 and a free port.
class PageServer {
  public:
    PageServer();
    ~PageServer();
    std::string url(const std::string& path) const;
    std::string origin() const;

  private:
    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
    std::thread m_thread;
};

// Writes the screen area (physical pixels) as a PNG; false with a reason on stderr when
// the screen cannot be read.
bool save_screen_png(const std::string& path, int x, int y, int width, int height);

// True once a test of this process has started GTK (display settings such as the
// scale are read only then).
bool gtk_started();
void mark_gtk_started();

} // namespace orvane::e2e

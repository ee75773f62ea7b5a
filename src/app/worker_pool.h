#pragma once

// Threads for commands that take time (notifications, the updater, anything that waits
// for the main thread). Thread-safe.

#include <functional>
#include <memory>

namespace asio {
class thread_pool;
}

namespace orvane {

class WorkerPool {
  public:
    explicit WorkerPool(unsigned threads = 0); // 0: one per core, at least 2
    ~WorkerPool();                             // waits for queued work
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void spawn(std::function<void()> task);
    // Stops taking work and waits for the running tasks.
    void join();

  private:
    std::unique_ptr<asio::thread_pool> m_pool;
};

} // namespace orvane

#pragma once

// Threads for commands that take time (notifications, the updater, anything that waits
// for the main thread). Thread-safe.

#include <functional>
#include <memory>
#include <mutex>

namespace asio {
class thread_pool;
}

namespace orvane {

class WorkerPool {
  public:
    explicit WorkerPool(unsigned threads = 0); // 0: one per core, at least 2
    ~WorkerPool();                             // joins, unless joined already
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs `task` on a worker; once the pool is joined the task is destroyed unrun, on
    // the calling thread.
    void spawn(std::function<void()> task);
    // Waits for the queued and running tasks, then refuses new ones. Must not be called
    // from a worker (the pool would wait for itself).
    void join();

  private:
    std::mutex m_mutex;
    bool m_joined = false;
    std::unique_ptr<asio::thread_pool> m_pool;
};

} // namespace orvane

#include "app/worker_pool.h"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <thread>

namespace orvane {

WorkerPool::WorkerPool(unsigned threads) {
    if (threads == 0)
        threads = std::max(2u, std::thread::hardware_concurrency());
    m_pool = std::make_unique<asio::thread_pool>(threads);
}

WorkerPool::~WorkerPool() {
    join();
}

void WorkerPool::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_joined) {
            asio::post(*m_pool, std::move(task));
            return;
        }
    }
    // Dropped outside the lock: the task may own what spawns more work.
    task = nullptr;
}

void WorkerPool::join() {
    {
        std::lock_guard lock(m_mutex);
        if (m_joined)
            return;
    }
    // Running tasks may still spawn while the pool drains, so the flag is set after.
    m_pool->join();
    std::lock_guard lock(m_mutex);
    m_joined = true;
}

} // namespace orvane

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
    asio::post(*m_pool, std::move(task));
}

void WorkerPool::join() {
    m_pool->join();
}

} // namespace orvane

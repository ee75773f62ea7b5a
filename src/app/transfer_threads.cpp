#include "app/transfer_threads.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace orvane {

// Shared with every thread, so a thread that outlives the stop's wait (and the object)
// still has somewhere to count itself out.
struct TransferThreads::Shared {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t running = 0;
    bool stopped = false;
    std::stop_source source;
};

TransferThreads::TransferThreads() : m_shared(std::make_shared<Shared>()) {}

TransferThreads::~TransferThreads() {
    m_shared->source.request_stop();
}

Result<void> TransferThreads::spawn(Task task) {
    auto shared = m_shared;
    {
        std::lock_guard lock(shared->mutex);
        if (shared->stopped)
            return make_error("the application is shutting down");
        if (shared->running >= kMaxRunning)
            return make_error("too many transfers at once (at most " + std::to_string(kMaxRunning) + ")");
        ++shared->running;
    }
    auto token = shared->source.get_token();
    try {
        std::thread([shared, task = std::move(task), token]() mutable {
            try {
                task(token);
            } catch (...) {
                // A transfer's failure is its own; it must not end the process.
            }
            task = nullptr;
            std::lock_guard lock(shared->mutex);
            --shared->running;
            shared->ended.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        std::lock_guard lock(shared->mutex);
        --shared->running;
        shared->ended.notify_all();
        return make_error(std::string("no thread for the transfer: ") + e.what());
    }
    return {};
}

bool TransferThreads::stop(std::chrono::milliseconds limit) {
    auto& shared = *m_shared;
    {
        std::lock_guard lock(shared.mutex);
        shared.stopped = true;
    }
    // Outside the lock: the HTTP clients' wake-ups run inside this call.
    shared.source.request_stop();
    std::unique_lock lock(shared.mutex);
    return shared.ended.wait_for(lock, limit, [&] { return shared.running == 0; });
}

} // namespace orvane

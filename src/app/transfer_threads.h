#pragma once

// Network transfers (the updater's check and download), each on a thread of its own, away
// from the shared workers: a server or proxy that accepts and never answers then holds only
// its own thread, never the notifications, links and other commands behind it. Every
// transfer gets a stop token; shutdown trips them all, and the HTTP client ends the request
// it waits on at once. Thread-safe.

#include "support/error.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>

namespace orvane {

class TransferThreads {
  public:
    using Task = std::function<void(std::stop_token)>;

    // More at once is a page asking for too much; each one is a thread.
    static constexpr std::size_t kMaxRunning = 16;

    TransferThreads();
    // Trips the tokens of transfers still running; waits for none of them.
    ~TransferThreads();
    TransferThreads(const TransferThreads&) = delete;
    TransferThreads& operator=(const TransferThreads&) = delete;

    // Runs `task` on a new thread with the token `stop` trips. Once stopped, or while
    // kMaxRunning transfers run, `task` is dropped unrun (on the calling thread) and the
    // answer is an error saying why. What `task` holds is released on its thread before
    // the transfer counts as ended.
    Result<void> spawn(Task task);

    // Trips every token, refuses new transfers, and waits up to `limit` for the running
    // ones to end. True when none is left running; the ones left run on, detached.
    bool stop(std::chrono::milliseconds limit);

  private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace orvane

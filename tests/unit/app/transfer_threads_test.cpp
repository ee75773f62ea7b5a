// Transfer threads: each transfer on a thread of its own with a token that stopping
// trips; stopping waits for them only up to its limit and refuses new ones; a page cannot
// start more than the cap at once.

#include "app/transfer_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Waits on its token as a stalled request would; what it holds says when it was dropped.
TransferThreads::Task waiting_task(std::shared_ptr<int> held, std::atomic<int>& started) {
    return [held, &started](std::stop_token stop) {
        ++started;
        while (!stop.stop_requested())
            std::this_thread::sleep_for(1ms);
    };
}

bool wait_until(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return condition();
}

TEST(TransferThreads, stopping_trips_every_token_and_waits_until_what_the_tasks_held_is_released) {
    TransferThreads transfers;
    auto held = std::make_shared<int>(0);
    std::atomic<int> started{0};
    for (size_t i = 0; i < TransferThreads::kMaxRunning; ++i)
        ASSERT_TRUE(transfers.spawn(waiting_task(held, started)));
    // Each has a thread of its own: all of them wait at once.
    ASSERT_TRUE(wait_until([&] { return started.load() == int(TransferThreads::kMaxRunning); }));

    auto over = transfers.spawn(waiting_task(held, started));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "too many transfers at once (at most 16)");

    EXPECT_TRUE(transfers.stop(10s));
    EXPECT_EQ(held.use_count(), 1) << "a task's captures outlived its end";

    auto late = transfers.spawn(waiting_task(held, started));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message, "the application is shutting down");
    EXPECT_EQ(held.use_count(), 1) << "a refused task was kept";
}

TEST(TransferThreads, a_transfer_that_ignores_its_token_is_left_running_past_the_limit) {
    TransferThreads transfers;
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    ASSERT_TRUE(transfers.spawn([&](std::stop_token) {
        while (!release)
            std::this_thread::sleep_for(1ms);
        ended = true;
    }));
    EXPECT_FALSE(transfers.stop(50ms));
    EXPECT_FALSE(ended);
    release = true;
    EXPECT_TRUE(wait_until([&] { return ended.load(); }));
    EXPECT_TRUE(transfers.stop(10s));
}

} // namespace
} // namespace orvane

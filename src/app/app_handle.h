#pragma once

// AppHandle: a cheap, copyable handle to the running application (configuration,
// platform, plugin store, workers, managed state), given to plugins and commands. The
// layers above keep their own state (window and web view tables, listeners, resource
// tables) as managed state. Methods say which thread may call them.

#include "app/context.h"
#include "app/run_event.h"
#include "platform/platform.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <typeindex>

namespace orvane {

class AppState;
class PluginStore;

// The restart request's exit code (the largest 32-bit signed integer).
inline constexpr int kRestartExitCode = 2147483647;

class AppHandle {
  public:
    explicit AppHandle(std::shared_ptr<AppState> state) : m_state(std::move(state)) {}

    // Thread-safe.
    const Context& config() const;
    std::shared_ptr<const Context> context() const;
    PluginStore& plugins() const;
    const std::string& invoke_key() const;
    bool is_main_thread() const;
    // Runs `task` on the main thread (fire and forget).
    void post_to_main(std::function<void()> task) const;
    // Runs `task` on the main thread and returns its answer; runs it inline when called
    // on the main thread. Once the application shuts down, a task not yet run never
    // will: its future then holds `std::future_error` (broken promise) instead of
    // leaving the caller waiting.
    template <typename F>
    auto run_on_main(F task) const -> std::future<decltype(task())>;
    // Runs `task` on a worker thread.
    void spawn(std::function<void()> task) const;
    // Runs a network transfer on a thread of its own, never on the workers; `task` gets
    // the token that shutdown trips, at which its request must end. An error (and `task`
    // dropped unrun) once shut down or with too many transfers running.
    Result<void> spawn_transfer(std::function<void(std::stop_token)> task) const;

    // Asks the loop to exit: `ExitRequested` with `code` is delivered and, unless a
    // handler prevents it, the loop ends with 0. Thread-safe. False when the loop is gone.
    bool request_exit(int code) const;
    // Sets `restart_on_exit`, then requests exit with the restart code.
    bool request_restart() const;
    bool restart_on_exit() const;

    // Managed state: one shared object per type, reachable from every command.
    template <typename T>
    void manage(std::shared_ptr<T> value) const {
        manage_erased(typeid(T), std::static_pointer_cast<void>(std::move(value)));
    }
    template <typename T>
    std::shared_ptr<T> state() const {
        return std::static_pointer_cast<T>(state_erased(typeid(T)));
    }

    // Main thread only.
    platform::Platform& platform() const;
    AppState& internals() const { return *m_state; }
    bool operator==(const AppHandle& other) const { return m_state == other.m_state; }

  private:
    std::optional<uint64_t> open_main_wait(std::function<void()> abandon) const;
    static void finish_main_wait(const std::weak_ptr<AppState>& state, uint64_t id);
    std::weak_ptr<AppState> weak_state() const { return m_state; }
    void manage_erased(std::type_index type, std::shared_ptr<void> value) const;
    std::shared_ptr<void> state_erased(std::type_index type) const;

    std::shared_ptr<AppState> m_state;
};

struct WindowRef {
    AppHandle app;
    std::string label;
};

struct WebviewRef {
    AppHandle app;
    std::string label;
    std::string window_label;
    // The document of the web view that a page call came from (see
    // `WebviewManager::document_of`); none when the reference names the web view itself.
    std::optional<uint64_t> document = std::nullopt;
};

template <typename F>
auto AppHandle::run_on_main(F task) const -> std::future<decltype(task())> {
    using R = decltype(task());
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    // Exactly one of the run and the abandon settles the promise.
    auto claimed = std::make_shared<std::atomic<bool>>(false);
    auto run = [promise, claimed, task = std::move(task)]() mutable {
        if (claimed->exchange(true))
            return;
        try {
            if constexpr (std::is_void_v<R>) {
                task();
                promise->set_value();
            } else {
                promise->set_value(task());
            }
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    };
    if (is_main_thread()) {
        run();
        return future;
    }
    auto abandon = [promise, claimed] {
        if (!claimed->exchange(true))
            promise->set_exception(
                std::make_exception_ptr(std::future_error(std::future_errc::broken_promise)));
    };
    auto wait = open_main_wait(abandon);
    if (!wait) {
        abandon();
        return future;
    }
    // The job holds the application weakly: a job the loop never runs must not keep it.
    post_to_main([weak = weak_state(), id = *wait, run = std::move(run)]() mutable {
        finish_main_wait(weak, id);
        run();
    });
    return future;
}

} // namespace orvane

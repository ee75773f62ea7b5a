#pragma once

// The answers that other threads wait for from the main thread (`AppHandle::run_on_main`).
// At shutdown every wait still open is abandoned, so a worker never blocks on a loop that
// will not run again while the main thread waits for that worker. Thread-safe; the
// mutex is held for one insert or removal, never while an abandon runs.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace orvane {

class MainWaits {
  public:
    // Registers a wait and returns its id; none once closed (the caller abandons it).
    std::optional<uint64_t> open(std::function<void()> abandon);
    // The waited-for task is about to run: the wait is no longer abandonable here.
    void finish(uint64_t id);
    // Abandons every open wait and refuses later ones.
    void close();

  private:
    std::mutex m_mutex;
    bool m_closed = false;
    uint64_t m_next_id = 0;
    std::unordered_map<uint64_t, std::function<void()>> m_open;
};

} // namespace orvane

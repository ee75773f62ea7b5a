/*
 * Tracks open waits by id under one mutex; closing sets the flag and takes the whole map in one
 * step, so no wait slips in between.
 */
#include "app/main_waits.h"

#include <utility>

namespace orvane {

std::optional<uint64_t> MainWaits::open(std::function<void()> abandon) {
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return std::nullopt;
    uint64_t id = m_next_id++;
    m_open.emplace(id, std::move(abandon));
    return id;
}

void MainWaits::finish(uint64_t id) {
    std::lock_guard lock(m_mutex);
    m_open.erase(id);
}

void MainWaits::close() {
    std::unordered_map<uint64_t, std::function<void()>> open;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        open = std::exchange(m_open, {});
    }
    // Runs unlocked, so an abandon may itself call finish.
    for (auto& [id, abandon] : open)
        abandon();
}

} // namespace orvane

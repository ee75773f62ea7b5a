#include "manager/window_manager.h"

namespace orvane {

std::optional<std::string> WindowManager::label_of(uint64_t native_id) const {
    std::lock_guard lock(m_mutex);
    for (const auto& r : m_records) {
        if (r->native && r->native->id() == native_id)
            return r->label;
    }
    return std::nullopt;
}

std::vector<std::string> WindowManager::webviews_of(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    const WindowRecord* r = find(label);
    return r ? r->webviews : std::vector<std::string>{};
}

std::optional<std::string> WebviewManager::window_of(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    const WebviewRecord* r = find(label);
    return r ? std::optional(r->window_label) : std::nullopt;
}

} // namespace orvane

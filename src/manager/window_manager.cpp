#include "manager/window_manager.h"

#include <algorithm>

namespace orvane {

namespace {
template <typename Records>
auto find_record(Records& records, std::string_view label) {
    return std::find_if(records.begin(), records.end(), [&](const auto& r) { return r->label == label; });
}

template <typename Records>
std::vector<std::string> collect_labels(const Records& records) {
    std::vector<std::string> out;
    out.reserve(records.size());
    for (const auto& r : records)
        out.push_back(r->label);
    return out;
}

template <typename Record>
std::unique_ptr<Record> remove_record(std::vector<std::unique_ptr<Record>>& records, std::string_view label) {
    auto it = find_record(records, label);
    if (it == records.end())
        return nullptr;
    auto record = std::move(*it);
    records.erase(it);
    return record;
}
} // namespace

bool WindowManager::contains(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    return find_record(m_records, label) != m_records.end();
}

std::vector<std::string> WindowManager::labels() const {
    std::lock_guard lock(m_mutex);
    return collect_labels(m_records);
}

bool WindowManager::empty() const {
    std::lock_guard lock(m_mutex);
    return m_records.empty();
}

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
    auto it = find_record(m_records, label);
    return it == m_records.end() ? std::vector<std::string>{} : (*it)->webviews;
}

platform::Window* WindowManager::native(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    auto it = find_record(m_records, label);
    return it == m_records.end() ? nullptr : (*it)->native.get();
}

void WindowManager::insert(std::unique_ptr<WindowRecord> record) {
    std::lock_guard lock(m_mutex);
    m_records.push_back(std::move(record));
}

std::unique_ptr<WindowRecord> WindowManager::remove(std::string_view label) {
    std::lock_guard lock(m_mutex);
    return remove_record(m_records, label);
}

std::vector<std::unique_ptr<WindowRecord>> WindowManager::take_all() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_records, {});
}

bool WebviewManager::contains(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    return find_record(m_records, label) != m_records.end();
}

std::vector<std::string> WebviewManager::labels() const {
    std::lock_guard lock(m_mutex);
    return collect_labels(m_records);
}

std::optional<std::string> WebviewManager::window_of(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    auto it = find_record(m_records, label);
    if (it == m_records.end())
        return std::nullopt;
    return (*it)->window_label;
}

platform::WebView* WebviewManager::native(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    auto it = find_record(m_records, label);
    return it == m_records.end() ? nullptr : (*it)->native.get();
}

void WebviewManager::insert(std::unique_ptr<WebviewRecord> record) {
    std::lock_guard lock(m_mutex);
    m_records.push_back(std::move(record));
}

std::unique_ptr<WebviewRecord> WebviewManager::remove(std::string_view label) {
    std::lock_guard lock(m_mutex);
    return remove_record(m_records, label);
}

std::vector<std::unique_ptr<WebviewRecord>> WebviewManager::take_all() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_records, {});
}

} // namespace orvane

/*
 * Keeps desktop service requests in memory and gives scripted answers. Each of the three recorders
 * guards its state with its own mutex, and the getters return copies taken under it, so a test can
 * read while workers record. HeadlessSingleInstance takes no lock; its claim either stores the URL
 * batch or passes it to the callback before returning.
 */
#include "platform/headless/headless_services.h"

namespace orvane::platform::headless {

void RecordingNotificationCenter::register_identity(const std::string& app_id) {
    std::lock_guard lock(m_mutex);
    m_identity_requests.push_back(app_id);
}

Result<void> RecordingNotificationCenter::check_available() {
    std::lock_guard lock(m_mutex);
    // The message is not consumed: checks keep failing until set_unavailable receives nullopt.
    // post does not consult it.
    if (m_unavailable)
        return make_error(*m_unavailable);
    return {};
}

Result<void> RecordingNotificationCenter::post(const SystemNotification& notification) {
    std::lock_guard lock(m_mutex);
    m_posted.push_back(notification);
    return {};
}

std::vector<std::string> RecordingNotificationCenter::identity_requests() const {
    std::lock_guard lock(m_mutex);
    return m_identity_requests;
}

std::vector<SystemNotification> RecordingNotificationCenter::posted() const {
    std::lock_guard lock(m_mutex);
    return m_posted;
}

void RecordingNotificationCenter::set_unavailable(std::optional<std::string> message) {
    std::lock_guard lock(m_mutex);
    m_unavailable = std::move(message);
}

Result<void> RecordingLauncher::open(const std::string& target) {
    return record({target, std::nullopt});
}

Result<void> RecordingLauncher::open_with(const std::string& target, const std::string& application) {
    return record({target, application});
}

Result<void> RecordingLauncher::record(Launch launch) {
    // One lock covers both the append and taking the answer, so two concurrent launches cannot
    // consume the same one.
    std::lock_guard lock(m_mutex);
    m_launches.push_back(std::move(launch));
    if (!m_next)
        return {};
    auto result = std::move(*m_next);
    // Moving out of an optional leaves it engaged; without the reset, the next launch would return
    // the moved-from result.
    m_next.reset();
    return result;
}

std::vector<RecordingLauncher::Launch> RecordingLauncher::launches() const {
    std::lock_guard lock(m_mutex);
    return m_launches;
}

void RecordingLauncher::answer_next(Result<void> result) {
    std::lock_guard lock(m_mutex);
    m_next = std::move(result);
}

Result<void> RecordingFileManager::reveal(const std::vector<std::string>& file_urls) {
    std::lock_guard lock(m_mutex);
    m_reveals.push_back(file_urls);
    return {};
}

std::vector<std::vector<std::string>> RecordingFileManager::reveals() const {
    std::lock_guard lock(m_mutex);
    return m_reveals;
}

InstanceRole HeadlessSingleInstance::claim(const std::string& app_id, const std::vector<std::string>& urls) {
    m_claimed_id = app_id;
    if (m_other_running) {
        // An empty batch is recorded too, whereas a primary claim delivers nothing for one.
        m_handed_away.push_back(urls);
        return InstanceRole::Secondary;
    }
    if (!urls.empty())
        m_deliver(urls);
    return InstanceRole::Primary;
}

} // namespace orvane::platform::headless

#pragma once

// Recording stand-ins for the desktop services, for tests: they remember every request
// and answer what the test set. Thread-safe (commands use them from worker threads).

#include "platform/platform.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform::headless {

class RecordingNotificationCenter final : public NotificationCenter {
  public:
    void register_identity(const std::string& app_id) override;
    Result<void> check_available() override;
    Result<void> post(const SystemNotification& notification) override;

    // ---- test controls ----
    // Every id `register_identity` was called with, in order.
    std::vector<std::string> identity_requests() const;
    std::vector<SystemNotification> posted() const;
    // Makes `check_available` fail with `message` (none: available again).
    void set_unavailable(std::optional<std::string> message);

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_identity_requests;
    std::vector<SystemNotification> m_posted;
    std::optional<std::string> m_unavailable;
};

class RecordingLauncher final : public Launcher {
  public:
    struct Launch {
        std::string target;
        std::optional<std::string> application;
        bool operator==(const Launch&) const = default;
    };

    Result<void> open(const std::string& target) override;
    Result<void> open_with(const std::string& target, const std::string& application) override;

    // ---- test controls ----
    std::vector<Launch> launches() const;
    // The next launch answers `result` (and is still recorded).
    void answer_next(Result<void> result);

  private:
    Result<void> record(Launch launch);

    mutable std::mutex m_mutex;
    std::vector<Launch> m_launches;
    std::optional<Result<void>> m_next;
};

class RecordingFileManager final : public FileManager {
  public:
    Result<void> reveal(const std::vector<std::string>& file_urls) override;

    // ---- test controls ----
    std::vector<std::vector<std::string>> reveals() const;

  private:
    mutable std::mutex m_mutex;
    std::vector<std::vector<std::string>> m_reveals;
};

// Claims always succeed as Primary unless the test says another instance runs. What a
// claim brings, and what `hand_over` brings later, goes to `deliver` (the platform puts
// it on its loop).
class HeadlessSingleInstance final : public SingleInstance {
  public:
    explicit HeadlessSingleInstance(std::function<void(std::vector<std::string>)> deliver)
        : m_deliver(std::move(deliver)) {}

    InstanceRole claim(const std::string& app_id, const std::vector<std::string>& urls) override;

    // ---- test controls ----
    // The next claim finds a primary already running and hands its URLs there.
    void set_other_instance_running(bool running) { m_other_running = running; }
    // What claims asked for: the application id of the last one, and every batch
    // handed to another instance.
    const std::string& claimed_id() const { return m_claimed_id; }
    const std::vector<std::vector<std::string>>& handed_away() const { return m_handed_away; }
    // A later launch of the application handing `urls` to this one.
    void hand_over(std::vector<std::string> urls) { m_deliver(std::move(urls)); }

  private:
    std::function<void(std::vector<std::string>)> m_deliver;
    bool m_other_running = false;
    std::string m_claimed_id;
    std::vector<std::vector<std::string>> m_handed_away;
};

} // namespace orvane::platform::headless

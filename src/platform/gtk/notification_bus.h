#pragma once

// The notification centre of a freedesktop session: the notification daemon that owns
// org.freedesktop.Notifications on the session bus. Thread-safe.

#include "platform/freedesktop_notify.h"
#include "platform/notification_center.h"

#include <mutex>
#include <optional>

namespace orvane::platform::gtk {

class NotificationBus final : public NotificationCenter {
  public:
    // Takes a desktop entry "<app_id>.desktop" in the XDG data directories as the
    // desktop knowing the application.
    void register_identity(const std::string& app_id) override;
    Result<void> check_available() override;
    Result<void> post(const SystemNotification& notification) override;

  private:
    NotificationIdentity identity();

    std::once_flag m_registration;
    std::mutex m_mutex;
    std::optional<NotificationIdentity> m_identity;
    std::optional<bool> m_body_markup; // the daemon's capability, asked once
};

} // namespace orvane::platform::gtk

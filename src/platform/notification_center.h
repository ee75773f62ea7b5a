#pragma once

// The desktop's notification centre: posts notifications under the application's
// identity. The GTK backend talks to the session's notification daemon
// (org.freedesktop.Notifications); a Cocoa one would use the user notification centre.
//
// Threads: every method is thread-safe and may block on the desktop, so callers run them
// on worker threads, never on the main thread.

#include "support/error.h"

#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// The sound name that asks for the desktop's default notification sound.
inline constexpr std::string_view kDefaultNotificationSound = "NSUserNotificationDefaultSoundName";

struct SystemNotification {
    // Names this notification; a fresh random UUID for each.
    std::string identifier;
    std::string title;
    std::optional<std::string> subtitle;
    std::string body;
    // None or empty plays no sound; kDefaultNotificationSound plays the default one, any
    // other name that sound of the desktop's theme.
    std::optional<std::string> sound;
};

class NotificationCenter {
  public:
    virtual ~NotificationCenter() = default;

    // The identity every later notification of the process is posted under. Only the
    // first call of the process decides: it takes `app_id` when the desktop knows an
    // application by that id, else the process keeps its own identity. Later calls do
    // nothing; the outcome is not reported.
    virtual void register_identity(const std::string& app_id) = 0;
    // Fails, saying so, when the desktop has no notification service to post to.
    virtual Result<void> check_available() = 0;
    // Shows the notification at once.
    virtual Result<void> post(const SystemNotification& notification) = 0;
};

} // namespace orvane::platform

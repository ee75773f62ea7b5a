#pragma once

// The arguments of one org.freedesktop.Notifications.Notify call, built from a
// notification and the identity it is posted under. Pure, so what the daemon receives
// is tested without a bus; the backend only turns it into D-Bus values.

#include "platform/notification_center.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane::platform {

// Who notifications are posted as: the application id with its desktop entry when the
// desktop knows the application, else the process's own name without one.
struct NotificationIdentity {
    std::string app_name;
    std::optional<std::string> desktop_entry;
};

struct NotifyHint {
    std::string name;
    std::variant<std::string, bool> value;
    bool operator==(const NotifyHint&) const = default;
};

// Notify(app_name s, replaces_id u, app_icon s, summary s, body s, actions as,
//        hints a{sv}, expire_timeout i)
struct NotifyCall {
    std::string app_name;
    uint32_t replaces_id = 0;
    std::string app_icon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    std::vector<NotifyHint> hints;
    int32_t expire_timeout = -1; // the daemon's default
};

// The hint that carries the notification's identifier.
inline constexpr const char* kIdentifierHint = "x-orvane-identifier";
// The sound the desktop's sound theme plays for a new message: the stand-in for the
// default notification sound.
inline constexpr const char* kDefaultSoundName = "message-new-instant";

// `body_markup`: the daemon reads the body as markup (its "body-markup" capability), so
// the body's "&", "<" and ">" are escaped to reach the user as written. A subtitle, which
// the protocol lacks, becomes the body's first line.
NotifyCall notify_call(const SystemNotification& notification, const NotificationIdentity& identity,
                       bool body_markup);

} // namespace orvane::platform

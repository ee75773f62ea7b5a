/*
 * Maps a notification and its posting identity to the fields and hints of one Notify call, without
 * touching a bus; fields it leaves alone keep the defaults of `NotifyCall`.
 */
#include "platform/freedesktop_notify.h"

namespace orvane::platform {

namespace {

std::string escape_markup(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Each input character is replaced once, so the "&" of an inserted entity is not escaped
    // again: "a<b" gives "a&lt;b".
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

} // namespace

NotifyCall notify_call(const SystemNotification& notification, const NotificationIdentity& identity,
                       bool body_markup) {
    NotifyCall call;
    call.app_name = identity.app_name;
    call.summary = notification.title;
    std::string body = notification.body;
    if (notification.subtitle && !notification.subtitle->empty())
        body = body.empty() ? *notification.subtitle : *notification.subtitle + "\n" + body;
    // Escaping comes after the join, so it covers the subtitle too.
    call.body = body_markup ? escape_markup(body) : std::move(body);
    if (identity.desktop_entry)
        call.hints.push_back({"desktop-entry", *identity.desktop_entry});
    call.hints.push_back({kIdentifierHint, notification.identifier});
    const std::string sound = notification.sound.value_or("");
    // A missing sound and an empty one both mean silence.
    if (sound.empty())
        call.hints.push_back({"suppress-sound", true});
    else
        call.hints.push_back({"sound-name", sound == kDefaultNotificationSound ? kDefaultSoundName : sound});
    return call;
}

} // namespace orvane::platform

/*
 * Checks two conversions for the Linux desktop: a notification into the fields of a notify call,
 * and a path into a file URL. Each test walks a table of inputs and expected values, and prints
 * the identifier or path of a row that does not match.
 */
#include "platform/file_manager.h"
#include "platform/freedesktop_notify.h"

#include <gtest/gtest.h>

using namespace orvane::platform;

namespace {

TEST(FreedesktopNotify, the_call_carries_identity_title_body_identifier_and_the_sound_rule) {
    // The second member feeds the desktop-entry hint; the identity without it, used in the later
    // rows, must yield no such hint.
    const NotificationIdentity registered{"com.orvane.app", "com.orvane.app"};
    const NotificationIdentity own{"orvane", std::nullopt};
    struct Case {
        SystemNotification notification;
        NotificationIdentity identity;
        bool markup;
        std::string app_name;
        std::string body;
        std::vector<NotifyHint> hints;
    };
    // The body is escaped only when markup is on: "a < b & c" becomes "a &lt; b &amp; c" in the
    // second row, while the third keeps its "<". A subtitle goes on a line of its own before the
    // body. An absent or empty sound asks for silence, the macOS default name maps to a themed
    // sound, and another name such as "bell" passes through.
    const Case cases[] = {
        {{"id-1", "Hi", {}, "", std::nullopt},
         registered,
         false,
         "com.orvane.app",
         "",
         {{"desktop-entry", "com.orvane.app"}, {kIdentifierHint, "id-1"}, {"suppress-sound", true}}},
        {{"id-2", "T", {}, "a < b & c", ""},
         own,
         true,
         "orvane",
         "a &lt; b &amp; c",
         {{kIdentifierHint, "id-2"}, {"suppress-sound", true}}},
        {{"id-3", "T", {}, "a < b", "NSUserNotificationDefaultSoundName"},
         own,
         false,
         "orvane",
         "a < b",
         {{kIdentifierHint, "id-3"}, {"sound-name", "message-new-instant"}}},
        {{"id-4", "T", "Sub", "text", "bell"},
         own,
         false,
         "orvane",
         "Sub\ntext",
         {{kIdentifierHint, "id-4"}, {"sound-name", "bell"}}},
    };
    for (const auto& c : cases) {
        const NotifyCall call = notify_call(c.notification, c.identity, c.markup);
        EXPECT_EQ(call.app_name, c.app_name) << c.notification.identifier;
        EXPECT_EQ(call.summary, c.notification.title) << c.notification.identifier;
        EXPECT_EQ(call.body, c.body) << c.notification.identifier;
        // The lists are compared in order, so the position of a hint counts as well.
        EXPECT_EQ(call.hints, c.hints) << c.notification.identifier;
        // 0 asks for a new notification instead of replacing one, and -1 below leaves the display
        // time to the server.
        EXPECT_EQ(call.replaces_id, 0u);
        EXPECT_TRUE(call.actions.empty()) << "no buttons";
        EXPECT_EQ(call.app_icon, "");
        EXPECT_EQ(call.expire_timeout, -1);
    }
}

TEST(FileUrl, keeps_path_characters_and_percent_encodes_the_rest_byte_by_byte) {
    struct Case {
        const char* path;
        const char* url;
    };
    // "#", "?" and "%" are encoded because they have a meaning of their own in a URL. The é is two
    // bytes in UTF-8 and so gives two escapes, %C3%A9.
    const Case cases[] = {
        {"/", "file:///"},
        {"/home/me/a-b_c.~d/x=1,y;z@h:+$&'()!*", "file:///home/me/a-b_c.~d/x=1,y;z@h:+$&'()!*"},
        {"/tmp/a b/#1?%", "file:///tmp/a%20b/%231%3F%25"},
        {"/tmp/caf\xc3\xa9", "file:///tmp/caf%C3%A9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file_url_of(c.path), c.url) << c.path;
}

} // namespace

/*
 * Turns the page's JSON options into a NotificationData, stopping at the first member that does
 * not fit. Small readers handle one kind of member each, and the TRY macros pass their error
 * straight up, so the caller gets either a complete record or one message. Text members go through
 * read_text and flags through read_flag, while schedules and attachments have readers of their own
 * that descend into nested objects. A schedule is walked to its last known member, yet just its
 * kind comes back.
 */
#include "plugins/notification/notification_data.h"

#include "support/json_read.h"
#include "support/rfc3339.h"
#include "url/url.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace orvane::plugins::notification {

namespace {

using nlohmann::json;
namespace jr = json_read;

// Optional text members take null as absent; every other kind of member must have its
// type when present.
Result<void> read_text(const json& object, const char* key, std::optional<std::string>& out) {
    // An absent or null member leaves out as it was, which for a fresh record means no value.
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    out = TRY(jr::string(*it));
    return {};
}

// An absent key keeps the default already in out. A null is not skipped here as it is in
// read_text: it goes to jr::boolean like any other value.
Result<void> read_flag(const json& object, const char* key, bool& out) {
    auto it = object.find(key);
    if (it != object.end())
        out = TRY(jr::boolean(*it));
    return {};
}

Result<std::vector<std::string>> read_texts(const json& value) {
    if (!value.is_array())
        return std::unexpected(jr::invalid_type(value, "a sequence"));
    std::vector<std::string> out;
    for (const auto& item : value)
        out.push_back(TRY(jr::string(item)));
    return out;
}

// Answers a pointer into object, which must therefore outlive its use. Just a missing key fails
// here; a null value counts as present and is left to the caller's type check.
Result<const json*> required(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end())
        return make_error(std::string("missing field `") + key + "`");
    return &*it;
}

Result<void> require_object(const json& value, std::string_view what) {
    if (!value.is_object())
        return std::unexpected(jr::invalid_type(value, what));
    return {};
}

Result<Attachment> read_attachment(const json& value) {
    TRY_VOID(require_object(value, "struct Attachment"));
    Attachment attachment;
    attachment.id = TRY(jr::string(*TRY(required(value, "id"))));
    auto text = TRY(jr::string(*TRY(required(value, "url"))));
    auto url = url::Url::parse(text);
    if (!url)
        return std::unexpected(url.error());
    // Keeps the parser's serialized form instead of the page's own spelling of the URL.
    attachment.url = url->href();
    return attachment;
}

Result<void> read_schedule_at(const json& value) {
    TRY_VOID(require_object(value, "struct variant Schedule::At"));
    auto date = TRY(jr::string(*TRY(required(value, "date"))));
    TRY_VOID(rfc3339::parse(date));
    // Merely gives read_flag a place to write: both members are checked for their type and the
    // values dropped.
    bool flag = false;
    TRY_VOID(read_flag(value, "repeating", flag));
    TRY_VOID(read_flag(value, "allowWhileIdle", flag));
    return {};
}

Result<void> read_schedule_interval(const json& value) {
    TRY_VOID(require_object(value, "struct variant Schedule::Interval"));
    const json& interval = *TRY(required(value, "interval"));
    TRY_VOID(require_object(interval, "struct ScheduleInterval"));
    // A null member counts as absent, so {"hour": 9, "minute": null} passes; a string such as "9"
    // for the hour refuses the record.
    for (const char* key : {"year", "month", "day", "weekday", "hour", "minute", "second"}) {
        auto it = interval.find(key);
        if (it != interval.end() && !it->is_null())
            TRY_VOID(jr::i32(*it));
    }
    bool flag = false;
    TRY_VOID(read_flag(value, "allowWhileIdle", flag));
    return {};
}

Result<void> read_schedule_every(const json& value) {
    TRY_VOID(require_object(value, "struct variant Schedule::Every"));
    auto kind = TRY(jr::string(*TRY(required(value, "interval"))));
    static constexpr std::array<std::string_view, 8> kKinds = {"year", "month", "twoweeks", "week",
                                                               "day",  "hour",  "minute",   "second"};
    // The comparison is exact, so "week" is accepted while "Week" and "weeks" are refused.
    if (std::find(kKinds.begin(), kKinds.end(), kind) == kKinds.end())
        return make_error("unknown every kind '" + kind + "'");
    // Unlike the members of an interval, a null count is not skipped and reaches jr::i32.
    if (auto it = value.find("count"); it != value.end())
        TRY_VOID(jr::i32(*it));
    bool flag = false;
    TRY_VOID(read_flag(value, "allowWhileIdle", flag));
    return {};
}

Result<ScheduleKind> read_schedule(const json& value) {
    TRY_VOID(require_object(value, "enum Schedule"));
    // The variant is named by the single key of the object. An empty object fails with "invalid
    // length 0", and one holding both "at" and "every" fails with "invalid length 2", before
    // either member is read.
    if (value.size() != 1)
        return make_error("invalid length " + std::to_string(value.size()) +
                          ", expected exactly one of `at`, `interval`, `every`");
    // The size check above guarantees that begin() points at a member and that no other is
    // ignored.
    const auto only = value.begin();
    const std::string key = only.key();
    const json& member = only.value();
    if (key == "at") {
        TRY_VOID(read_schedule_at(member));
        return ScheduleKind::At;
    }
    if (key == "interval") {
        TRY_VOID(read_schedule_interval(member));
        return ScheduleKind::Interval;
    }
    if (key == "every") {
        TRY_VOID(read_schedule_every(member));
        return ScheduleKind::Every;
    }
    return make_error("unknown variant `" + key + "`, expected one of `at`, `interval`, `every`");
}

} // namespace

// Members are read in a fixed order, so a record with several bad members reports the first one in
// this order, not the first in the page's text.
Result<NotificationData> read_notification_data(const json& value) {
    TRY_VOID(require_object(value, "struct NotificationData"));
    NotificationData data;
    if (auto it = value.find("id"); it != value.end())
        data.id = TRY(jr::i32(*it));
    TRY_VOID(read_text(value, "channelId", data.channel_id));
    TRY_VOID(read_text(value, "title", data.title));
    TRY_VOID(read_text(value, "body", data.body));
    // A null schedule is treated like a missing one, whereas id, inboxLines, attachments and extra
    // are read whenever their key is present.
    if (auto it = value.find("schedule"); it != value.end() && !it->is_null())
        data.schedule = TRY(read_schedule(*it));
    TRY_VOID(read_text(value, "largeBody", data.large_body));
    TRY_VOID(read_text(value, "summary", data.summary));
    TRY_VOID(read_text(value, "actionTypeId", data.action_type_id));
    TRY_VOID(read_text(value, "group", data.group));
    TRY_VOID(read_flag(value, "groupSummary", data.group_summary));
    TRY_VOID(read_text(value, "sound", data.sound));
    if (auto it = value.find("inboxLines"); it != value.end())
        data.inbox_lines = TRY(read_texts(*it));
    TRY_VOID(read_text(value, "icon", data.icon));
    TRY_VOID(read_text(value, "largeIcon", data.large_icon));
    TRY_VOID(read_text(value, "iconColor", data.icon_color));
    if (auto it = value.find("attachments"); it != value.end()) {
        if (!it->is_array())
            return std::unexpected(jr::invalid_type(*it, "a sequence"));
        // One attachment that cannot be read refuses the whole notification; the ones already
        // collected go away with data.
        for (const auto& item : *it)
            data.attachments.push_back(TRY(read_attachment(item)));
    }
    if (auto it = value.find("extra"); it != value.end()) {
        if (!it->is_object())
            return std::unexpected(jr::invalid_type(*it, "a map"));
        // Copies the object whole without looking at its members. Without the key, extra stays the
        // empty object it starts as.
        data.extra = *it;
    }
    TRY_VOID(read_flag(value, "ongoing", data.ongoing));
    TRY_VOID(read_flag(value, "autoCancel", data.auto_cancel));
    TRY_VOID(read_flag(value, "silent", data.silent));
    return data;
}

} // namespace orvane::plugins::notification

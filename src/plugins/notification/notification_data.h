#pragma once

// `NotificationData`: the "options" record of `notify`, read from the page's JSON. Every
// key is optional and unknown keys are ignored, but a key given with a value of the
// wrong type refuses the whole record. Only the title, body and sound have an effect on
// this platform; the rest is read for its type (schedules, attachments' URLs, the
// "every" kind) and kept only so the reading can be checked.

#include "support/error.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvane::plugins::notification {

struct Attachment {
    std::string id;
    std::string url; // parsed, as serialized
};

// The schedule's kind; its members are checked and dropped (delivery is immediate).
enum class ScheduleKind { At, Interval, Every };

struct NotificationData {
    std::optional<int32_t> id; // none: the caller picks a random one
    std::optional<std::string> channel_id;
    std::optional<std::string> title;
    std::optional<std::string> body;
    std::optional<ScheduleKind> schedule;
    std::optional<std::string> large_body;
    std::optional<std::string> summary;
    std::optional<std::string> action_type_id;
    std::optional<std::string> group;
    bool group_summary = false;
    std::optional<std::string> sound;
    std::vector<std::string> inbox_lines;
    std::optional<std::string> icon;
    std::optional<std::string> large_icon;
    std::optional<std::string> icon_color;
    std::vector<Attachment> attachments;
    nlohmann::json extra = nlohmann::json::object();
    bool ongoing = false;
    bool auto_cancel = false;
    bool silent = false;
};

// Fails with the reader's text, e.g. "invalid type: string \"x\", expected a boolean"
// or "unknown every kind 'fortnight'".
Result<NotificationData> read_notification_data(const nlohmann::json& value);

} // namespace orvane::plugins::notification

/*
 * Sends notification commands from the local page and checks both the answer that comes back and
 * what the headless platform's recording centre holds. The tests go through one fixture, which
 * adds the plugin prefix, wraps the record and waits for the answer. A post is awaited separately
 * from its answer, so a test that reads the posted notifications waits for the expected total
 * first. The centre keeps its posts for the length of a test, so totals grow from case to case.
 */
#include "local_page.h"

#include "shell/plugin_order.h"
#include "support/rfc3339.h"

#include <regex>
#include <set>

using namespace orvane;
using namespace orvane::testing;
using nlohmann::json;

namespace {

// Window `main` on the local page, under the shipped grant (which allows the three
// commands and names the rest).
struct NotificationCalls : LocalPageFixture {
    // The null authority selects the shipped grant.
    NotificationCalls() : LocalPageFixture(nullptr, service_plugins()) {}

    platform::headless::RecordingNotificationCenter& center() { return shell.platform.notifications(); }

    // Takes the bare command name and adds the plugin prefix, so `notify` goes out as
    // `plugin:notification|notify`. The answer carries an `arrived` flag, which tells a missing
    // answer from a refusal.
    SchemeAnswer call(const std::string& command, json args = json::object()) {
        return scheme_call_waiting(shell.platform, app, {"plugin:notification|" + command, std::move(args)});
    }
    // Puts the record under the `options` key, so {"title": "Hi"} is sent as {"options": {"title":
    // "Hi"}}. Tests of a missing `options` use call() instead.
    SchemeAnswer notify(json options) { return call("notify", {{"options", std::move(options)}}); }

    // Waits until `count` notifications have been posted.
    bool posted(size_t count) {
        // The count is the total since the fixture began, not the number of new posts.
        return shell.platform.run_until([&] { return center().posted().size() >= count; });
    }
};

// The beginning shared by the errors about the record; `reason` is what the reader reported.
std::string options_error(const std::string& reason) {
    return "invalid args `options` for command `notify`: " + reason;
}

TEST_F(NotificationCalls, notify_answers_null_and_posts_the_title_body_and_sound_of_the_record) {
    // `sound` tells an absent sound (none) from one that is present but empty.
    struct Case {
        json options;
        std::string title;
        std::string body;
        std::optional<std::string> sound;
    };
    // An absent title and a null title both become "Orvane", but an empty title is kept empty.
    // Markup in the body is expected back unescaped.
    const Case cases[] = {
        {{{"title", "Hi"}}, "Hi", "", std::nullopt},
        // The page's `new Notification(undefined, {body})` sends no title at all.
        {{{"body", "x"}}, "Orvane", "x", std::nullopt},
        {{{"title", nullptr}, {"body", "b"}}, "Orvane", "b", std::nullopt},
        {{{"title", ""}, {"sound", "NSUserNotificationDefaultSoundName"}},
         "",
         "",
         "NSUserNotificationDefaultSoundName"},
        {{{"title", "T"}, {"body", "<b>&</b>"}, {"sound", ""}}, "T", "<b>&</b>", ""},
    };
    // Equal identifiers collapse in the set, so its size reaches the number of cases only when
    // they all differ.
    std::set<std::string> identifiers;
    // The third group must start with 4 (the version) and the fourth with 8, 9, a or b (the
    // variant). Only lower-case digits match.
    const std::regex uuid_v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        auto answer = notify(c.options);
        ASSERT_TRUE(answer.arrived) << c.options;
        EXPECT_TRUE(answer.ok()) << c.options << ": " << answer.response.body;
        EXPECT_EQ(answer.json_body(), json(nullptr)) << c.options;
        // Case 0 waits for one post, case 1 for two, so the last element belongs to the current
        // case. Stopping on failure also keeps back() from being called on an empty list.
        ASSERT_TRUE(posted(i + 1)) << c.options;
        const auto n = center().posted().back();
        EXPECT_EQ(n.title, c.title) << c.options;
        EXPECT_EQ(n.body, c.body) << c.options;
        EXPECT_EQ(n.sound, c.sound) << c.options;
        EXPECT_FALSE(n.subtitle) << c.options;
        EXPECT_TRUE(std::regex_match(n.identifier, uuid_v4)) << n.identifier;
        identifiers.insert(n.identifier);
    }
    EXPECT_EQ(identifiers.size(), std::size(cases)) << "every notification has an identifier of its own";
    // Each call asks for the application's identity; the centre decides once.
    for (const auto& id : center().identity_requests())
        EXPECT_EQ(id, "com.orvane.app");
}

// Only acceptance and posting are checked here, not the content of the notification.
TEST_F(NotificationCalls, records_with_unknown_keys_or_any_well_typed_key_are_posted) {
    // The second record covers the plain keys: the negative `id` shows that it is signed, and
    // `extra` takes nested values of mixed type. The last three use one schedule kind each, `at`,
    // `interval` and `every`.
    const json accepted[] = {
        // The Web API's own keys mean nothing here and are ignored.
        {{"title", "w"}, {"tag", "t"}, {"requireInteraction", true}, {"dir", "auto"}, {"icon", "/i.png"}},
        {{"id", -5},
         {"channelId", "c"},
         {"largeBody", "l"},
         {"summary", "s"},
         {"actionTypeId", "a"},
         {"group", "g"},
         {"groupSummary", true},
         {"inboxLines", {"one", "two"}},
         {"largeIcon", "li"},
         {"iconColor", "#fff"},
         {"attachments", {{{"id", "a1"}, {"url", "https://example.com/a.png"}}}},
         {"extra", {{"k", {1, {{"deep", nullptr}}}}}},
         {"ongoing", false},
         {"autoCancel", true},
         {"silent", true}},
        {{"schedule", {{"at", {{"date", "2024-01-01T10:00:00+01:00"}, {"repeating", true}}}}}},
        {{"schedule",
          {{"interval", {{"interval", {{"hour", 9}, {"weekday", 2}}}, {"allowWhileIdle", true}}}}}},
        {{"schedule", {{"every", {{"interval", "twoweeks"}, {"count", 3}}}}}},
    };
    // Records with a schedule are expected among the posts just like those without one.
    for (size_t i = 0; i < std::size(accepted); ++i) {
        auto answer = notify(accepted[i]);
        EXPECT_TRUE(answer.ok()) << accepted[i] << ": " << answer.response.body;
        EXPECT_TRUE(posted(i + 1)) << accepted[i];
    }
}

TEST_F(NotificationCalls, a_key_of_the_wrong_type_refuses_the_call_with_the_reader_text_and_posts_nothing) {
    // Taken from the date parser itself, so the test requires its message to be passed on without
    // fixing the wording.
    const std::string bad_date = rfc3339::parse("tomorrow").error().message;
    // `args` is the whole argument object, not just the record, so that a case can leave `options`
    // out.
    struct Case {
        json args;
        std::string error;
    };
    // A number can fail in two ways: 1.5 has the wrong type for an i32, while 3000000000 is an
    // integer above the limit of 2147483647 and so is an invalid value. A missing `options` and a
    // null one also give different texts. A schedule must hold exactly one kind, so `at` together
    // with `every` reports length 2.
    const Case cases[] = {
        {json::object(),
         "invalid args `options` for command `notify`: command notify missing required key options"},
        {{{"options", "Hi"}}, options_error("invalid type: string \"Hi\", expected struct NotificationData")},
        {{{"options", nullptr}}, options_error("invalid type: null, expected struct NotificationData")},
        {{{"options", {{"silent", "yes"}}}},
         options_error("invalid type: string \"yes\", expected a boolean")},
        {{{"options", {{"title", 5}}}}, options_error("invalid type: integer `5`, expected a string")},
        {{{"options", {{"id", 1.5}}}}, options_error("invalid type: floating point `1.5`, expected i32")},
        {{{"options", {{"id", 3000000000u}}}},
         options_error("invalid value: integer `3000000000`, expected i32")},
        {{{"options", {{"inboxLines", {"a", 1}}}}},
         options_error("invalid type: integer `1`, expected a string")},
        {{{"options", {{"extra", json::array()}}}}, options_error("invalid type: sequence, expected a map")},
        {{{"options", {{"attachments", {{{"id", "a"}, {"url", "no url"}}}}}}},
         options_error("relative URL without a base")},
        {{{"options", {{"attachments", {{{"id", "a"}}}}}}}, options_error("missing field `url`")},
        {{{"options", {{"schedule", {{"every", {{"interval", "fortnight"}}}}}}}},
         options_error("unknown every kind 'fortnight'")},
        {{{"options", {{"schedule", {{"at", {{"date", "tomorrow"}}}}}}}}, options_error(bad_date)},
        {{{"options", {{"schedule", {{"weekly", json::object()}}}}}},
         options_error("unknown variant `weekly`, expected one of `at`, `interval`, `every`")},
        {{{"options",
           {{"schedule", {{"at", {{"date", "2024-01-01T00:00:00Z"}}}, {"every", {{"interval", "day"}}}}}}}},
         options_error("invalid length 2, expected exactly one of `at`, `interval`, `every`")},
        {{{"options", {{"schedule", {{"interval", {{"interval", {{"hour", "nine"}}}}}}}}}},
         options_error("invalid type: string \"nine\", expected i32")},
    };
    for (const auto& c : cases) {
        auto answer = call("notify", c.args);
        ASSERT_TRUE(answer.arrived) << c.args;
        EXPECT_FALSE(answer.ok()) << c.args;
        EXPECT_EQ(answer.json_body(), json(c.error)) << c.args;
    }
    // Checked once after all cases, so a post left by any of them would show.
    EXPECT_TRUE(center().posted().empty());
    EXPECT_TRUE(center().identity_requests().empty()) << "a refused record never reaches the centre";
}

TEST_F(NotificationCalls,
       without_a_notification_service_notify_fails_with_its_text_while_permission_stays_granted) {
    // Has to come before the call, which then fails with this text unchanged.
    center().set_unavailable("no notification service on the desktop session");
    auto answer = notify({{"title", "Hi"}});
    EXPECT_FALSE(answer.ok());
    EXPECT_EQ(answer.json_body(), json("no notification service on the desktop session"));
    EXPECT_TRUE(center().posted().empty());

    // The permission commands still answer positively in this state, one with a string and the
    // other with a boolean.
    EXPECT_EQ(call("request_permission").json_body(), json("granted"));
    EXPECT_EQ(call("is_permission_granted").json_body(), json(true));
}

// These calls pass the grant and fail later, at the lookup of a handler, so the error is "not
// found" and not a refusal by the ACL.
TEST_F(NotificationCalls, the_other_names_the_grant_lists_reach_no_handler) {
    for (const char* name : {"batch", "cancel", "check_permissions", "create_channel", "delete_channel",
                             "get_active", "get_pending", "list_channels", "permission_state",
                             "register_action_types", "register_listener", "remove_active", "show"}) {
        auto answer = call(name);
        // The text holds the bare name without the plugin prefix, such as "Command batch not
        // found".
        EXPECT_EQ(answer.json_body(), json(std::string("Command ") + name + " not found")) << name;
    }
}

} // namespace

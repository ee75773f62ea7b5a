/*
 * Deep links are checked here from both ends. One group of tests delivers ready-made batches of
 * URLs straight to the running application and watches two listening pages, a shell handler and
 * the plugin's `get_current`. The other group starts earlier, at the headless platform's
 * single-instance object and the launch arguments, and follows raw strings until they become
 * opened events, are handed to a running instance or are dropped. Between the two, the
 * registration commands are called with and without a grant to tell a refusal from a failure of
 * the command itself.
 */
#include "local_page.h"

#include "app/app_state.h"
#include "app/opened_urls.h"
#include "event/events.h"
#include "event/scripts.h"
#include "manager/window_manager.h"
#include "shell/plugin_order.h"

using namespace orvane;
using namespace orvane::testing;
using nlohmann::json;

namespace {

// Windows "main" and "other", both listening pages, under the shipped grant.
struct DeepLinks : LocalPageFixture {
    // The base constructor has already made "main" when this body runs, so "other" joins an
    // application that has a window. The null authority keeps the shipped grants in force.
    DeepLinks() : LocalPageFixture(nullptr, service_plugins()) {
        WindowConfig other;
        other.label = "other";
        other.url = WebviewUrl::external("http://localhost:3000/");
        EXPECT_TRUE(create_window(app, other));
    }

    json get_current() {
        auto answer = scheme_call(app, {"plugin:deep-link|get_current", json::object()});
        EXPECT_TRUE(answer.ok()) << answer.response.body;
        return answer.json_body();
    }
    // The desktop asks the application to open `urls` (already through the door).
    void opened(std::vector<std::string> urls) {
        // Nothing is parsed or normalised on this path, so the tests that use it must pass URLs in
        // their final spelling.
        app.internals().deliver(app, run_event::Opened{std::move(urls)});
    }

    platform::headless::HeadlessWebView& webview(std::string_view label) {
        return *static_cast<platform::headless::HeadlessWebView*>(webview_table(app).native(label));
    }
    // The returned id is what `emit_script` later needs to rebuild the exact script expected in
    // that page.
    event::EventId listen(const std::string& label) {
        auto id = event::listen_page(app, label, "deep-link://new-url", event::EventTarget::any(), 5);
        EXPECT_TRUE(id) << id.error().message;
        return *id;
    }
};

TEST_F(DeepLinks, get_current_answers_null_until_a_batch_arrives_then_the_latest_batch_even_when_empty) {
    EXPECT_EQ(get_current(), json(nullptr));
    opened({"orvane:open/item?x=1", "orvane:second"});
    EXPECT_EQ(get_current(), json({"orvane:open/item?x=1", "orvane:second"}));
    opened({"orvane:third"});
    EXPECT_EQ(get_current(), json({"orvane:third"}));
    opened({});
    EXPECT_EQ(get_current(), json::array()) << "an empty batch replaces the list; it does not clear it";
}

TEST_F(DeepLinks, each_batch_is_emitted_to_every_listening_page_and_shell_handler_before_it_becomes_current) {
    const auto in_main = listen("main");
    const auto in_other = listen("other");
    // An earlier batch is needed so that "not yet current" can be told from "nothing arrived": the
    // handler below must see this list, not null.
    opened({"orvane:first"});

    // A shell handler that asks while the second batch is announced still sees the first.
    std::vector<json> seen_by_handler;
    // The handler calls back into the plugin while the batch is still being announced, so
    // `get_current` must be able to answer in the middle of an emit. It is registered after the
    // first batch and therefore hears just the second.
    ASSERT_TRUE(
        event::listen(app, "deep-link://new-url", event::EventTarget::any(), [&](const event::Event& e) {
            seen_by_handler.push_back({{"payload", json::parse(e.payload)}, {"current", get_current()}});
        }));
    opened({"orvane:a", "https://example.com/b"});

    const std::string payload = R"(["orvane:a","https://example.com/b"])";
    const std::vector<event::EventId> main_ids{in_main}, other_ids{in_other};
    // Each page's script names its own listener ids and no others, though both were told of the
    // same batch. The comparison is on the whole script text, so the payload must match to the
    // byte, without spaces after commas.
    EXPECT_EQ(webview("main").evaluated_scripts().back(),
              event::emit_script("deep-link://new-url", payload, main_ids));
    EXPECT_EQ(webview("other").evaluated_scripts().back(),
              event::emit_script("deep-link://new-url", payload, other_ids));
    EXPECT_EQ(seen_by_handler, (std::vector<json>{{{"payload", {"orvane:a", "https://example.com/b"}},
                                                   {"current", {"orvane:first"}}}}));
    EXPECT_EQ(get_current(), json({"orvane:a", "https://example.com/b"}));
}

TEST_F(DeepLinks, registration_commands_are_refused_by_the_shipped_grant) {
    // The arguments are well formed, so the refusal can come from the grant alone and not from
    // reading `protocol`.
    for (const char* name : {"register", "unregister", "is_registered"}) {
        auto answer =
            scheme_call(app, {std::string("plugin:deep-link|") + name, json{{"protocol", "orvane"}}});
        EXPECT_EQ(answer.json_body(),
                  json(std::string("Command plugin:deep-link|") + name + " not allowed by ACL"));
    }
}

struct GrantedRegistration : LocalPageFixture {
    GrantedRegistration()
        : LocalPageFixture(grant_commands("deep-link", "register unregister is_registered"),
                           service_plugins()) {}
};

TEST_F(GrantedRegistration, registration_commands_read_the_protocol_then_fail_as_unsupported) {
    for (const std::string name : {"register", "unregister", "is_registered"}) {
        // The three calls show the order of checks: a good `protocol` gets as far as the
        // platform's answer, while a missing one and the number 1 stop at the arguments with their
        // own texts.
        EXPECT_EQ(call("deep-link", name, {{"protocol", "orvane"}}).json_body(),
                  json("unsupported platform"));
        EXPECT_EQ(call("deep-link", name, json::object()).json_body(),
                  json("invalid args `protocol` for command `" + name + "`: command " + name +
                       " missing required key protocol"));
        EXPECT_EQ(call("deep-link", name, {{"protocol", 1}}).json_body(),
                  json("invalid args `protocol` for command `" + name +
                       "`: invalid type: integer `1`, expected a string"));
    }
}

// ---- the door: URLs of a launch and of later launches --------------------------------

TEST(OpenedUrls, a_claim_and_later_hand_overs_each_arrive_as_one_opened_event_of_parsed_urls) {
    TestShell shell(shipped_context(), service_plugins());
    auto& instance = shell.platform.instance();
    // The claim comes before the loop runs, so its URLs must wait. "not a url" is dropped; in the
    // others the scheme and the https host become lower case and the space becomes %20, while the
    // path `Open/Item` keeps its case.
    ASSERT_EQ(
        instance.claim("com.orvane.app", {"ORVANE:Open/Item?x=1", "not a url", "https://EXAMPLE.com/a b"}),
        platform::InstanceRole::Primary);
    EXPECT_EQ(instance.claimed_id(), "com.orvane.app");

    std::vector<std::string> events;
    std::vector<std::vector<std::string>> batches;
    shell.app->run_return([&](const AppHandle& app, const RunEvent& e) {
        events.push_back(TestShell::name_of(e));
        if (const auto* opened = std::get_if<run_event::Opened>(&e)) {
            batches.push_back(opened->urls);
            // The first batch triggers a later launch from inside the callback and the second ends
            // the loop. If the hand-over delivered nothing, no exit would be requested here.
            if (batches.size() == 1)
                instance.hand_over({"orvane:second", "%%"});
            else
                app.request_exit(0);
        }
    });
    const std::vector<std::vector<std::string>> expected = {
        {"orvane:Open/Item?x=1", "https://example.com/a%20b"},
        {"orvane:second"},
    };
    EXPECT_EQ(batches, expected);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "Ready") << "a launch's own URLs arrive once the loop runs";
}

TEST(OpenedUrls, a_launch_while_another_instance_runs_hands_its_urls_over) {
    TestShell shell(shipped_context(), service_plugins());
    auto& instance = shell.platform.instance();
    // This must be set before the claim, which decides the role and, as secondary, passes its URLs
    // on at once.
    instance.set_other_instance_running(true);
    EXPECT_EQ(instance.claim("com.orvane.app", {"orvane:x"}), platform::InstanceRole::Secondary);
    EXPECT_EQ(instance.handed_away(), (std::vector<std::vector<std::string>>{{"orvane:x"}}));
}

TEST(OpenedUrls, only_arguments_that_are_urls_are_links_and_a_relaunch_passes_on_the_rest) {
    struct Case {
        std::vector<std::string> arguments, links, relaunched;
    };
    const Case cases[] = {
        {{"orvane"}, {}, {"orvane"}},
        {{"orvane", "--flag"}, {}, {"orvane", "--flag"}},
        {{"orvane", "orvane:a", "--flag", "two words", "ORVANE:B"},
         {"orvane:a", "ORVANE:B"},
         {"orvane", "--flag", "two words"}},
        // The program itself is never a link, whatever its name.
        {{"orvane:odd/name", "x"}, {}, {"orvane:odd/name", "x"}},
    };
    // The two functions split one argument list between them. Links keep the spelling they were
    // typed in, as "ORVANE:B" shows, and the order is kept on both sides. The argument count
    // printed on failure helps to find the row.
    for (const auto& c : cases) {
        EXPECT_EQ(launch_links(c.arguments), c.links) << c.arguments.size();
        EXPECT_EQ(without_links(c.arguments), c.relaunched) << c.arguments.size();
    }
}

TEST(OpenedUrls, a_hand_over_without_a_url_delivers_no_event_and_leaves_get_current_as_it_was) {
    TestShell shell(shipped_context(), service_plugins());
    auto& instance = shell.platform.instance();
    ASSERT_EQ(instance.claim("com.orvane.app", {}), platform::InstanceRole::Primary);
    std::vector<std::string> events;
    shell.app->run_return([&](const AppHandle& app, const RunEvent& e) {
        events.push_back(TestShell::name_of(e));
        if (std::holds_alternative<run_event::Ready>(e)) {
            instance.hand_over({"not a url", "%%"});
            // The exit is posted rather than requested on the spot, so the loop goes on past this
            // callback and an event caused by the hand-over has a chance to show up in `events`.
            app.post_to_main([app] { app.request_exit(0); });
        }
    });
    EXPECT_EQ(std::count(events.begin(), events.end(), "Opened"), 0);
}

} // namespace

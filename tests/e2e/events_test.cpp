// Events in the real web view: page listeners registered through the "event" plugin,
// emissions from pages and from the shell, the targets that pick listeners, the window
// events, and a page that keeps its window open on a close request.

#include "app_harness.h"

#include "event/events.h"
#include "manager/window_manager.h"
#include "windowing/window_creation.h"

#include <gtest/gtest.h>

namespace orvane::e2e {
namespace {

using nlohmann::json;

// The shape `h.result` has for an evaluated expression that succeeded: the value under "ok". A
// failed one has its message under "error" instead, so comparing with `ok(...)` also rules out a
// failure.
json ok(json value) {
    return json{{"ok", std::move(value)}};
}

// Registers `name` as a listener of `event` with `target` (JSON), waiting for its id.
AppHarness::Step listen(AppHarness& h, const std::string& name, const std::string& event,
                        const json& target) {
    // `name` and `event` go between single quotes unescaped, so neither may hold a quote or a
    // backslash; `target` is dumped as JSON, which reads as a JavaScript literal. The id ends up
    // in the result "listen <name>", while the events themselves are reported under plain `name`,
    // so the two never overwrite each other.
    return h.evaluate("listen " + name, "listenAs('" + name + "', '" + event + "', " + target.dump() + ")");
}

// Emitted last from the shell: once the page has it, every emission before it has run.
std::vector<AppHarness::Step> settle(AppHarness& h) {
    // The order matters: the sentinel listener must be registered before the emission or the wait
    // would never end, and the counts are read only after its event has arrived. The sentinel is
    // counted too.
    return {
        listen(h, "sentinel", "sentinel", {{"kind", "Any"}}),
        h.call([&h] { ASSERT_TRUE(event::emit(h.app(), "sentinel", nullptr)); }),
        h.wait_for("sentinel"),
        h.evaluate("counts", "counts()"),
    };
}

// Lets a test put its own steps in front of those from `settle`. Parts run in the order given;
// they are taken by value so that the steps can be moved out of them.
std::vector<AppHarness::Step> join(std::vector<std::vector<AppHarness::Step>> parts) {
    std::vector<AppHarness::Step> out;
    for (auto& part : parts)
        for (auto& step : part)
            out.push_back(std::move(step));
    return out;
}

TEST(Events, a_page_listener_receives_an_emit_from_another_call_with_null_when_there_is_no_payload) {
    AppHarness h({.page = "/events.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    const int code = h.run({
        h.page_loaded("/events.html"),
        listen(h, "ping", "app:ping", {{"kind", "Any"}}),
        h.evaluate("emit bare", "emitEvent('app:ping')"),
        h.wait_for("ping"),
        h.evaluate("emit object", "emitEvent('app:ping', {n: 1, text: \"it's\"})"),
        h.evaluate("two",
                   "new Promise((r) => { const t = setInterval(() => { if (received.ping.length === 2) "
                   "{ clearInterval(t); r(received.ping); } }, 10); })"),
        h.evaluate("bad name", "emitEvent('app.ping')"),
    });
    // Stops here when a step failed, since the results read below would then be absent or
    // incomplete.
    ASSERT_EQ(code, 0) << h.diagnostics();

    const json id = h.result("listen ping")["ok"];
    ASSERT_TRUE(id.is_number_unsigned()) << h.diagnostics();
    EXPECT_EQ(h.result("emit bare"), ok(nullptr));
    // Both emissions reach the same listener, so both events carry the id its registration
    // returned. The array also fixes the order: the bare emit, with a null payload, comes first.
    EXPECT_EQ(
        h.result("two"),
        ok(json::array({{{"event", "app:ping"}, {"payload", nullptr}, {"id", id}},
                        {{"event", "app:ping"}, {"payload", {{"n", 1}, {"text", "it's"}}}, {"id", id}}})));
    // The dot in 'app.ping' is outside the allowed characters, so the call is refused with this
    // message.
    EXPECT_EQ(h.result("bad name"),
              (json{{"error", "invalid args `event` for command `emit`: Event name must include only "
                              "alphanumeric characters, `-`, `/`, `:` and `_`."}}));
}

TEST(Events, emit_to_window_main_reaches_window_any_label_and_any_listeners_but_not_webview_window_or_app) {
    AppHarness h({.page = "/events.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    const int code = h.run(join({
        {
            h.page_loaded("/events.html"),
            listen(h, "any", "ping", {{"kind", "Any"}}),
            listen(h, "anyLabel", "ping", {{"kind", "AnyLabel"}, {"label", "main"}}),
            listen(h, "window", "ping", {{"kind", "Window"}, {"label", "main"}}),
            listen(h, "webviewWindow", "ping", {{"kind", "WebviewWindow"}, {"label", "main"}}),
            listen(h, "app", "ping", {{"kind", "App"}}),
            h.evaluate("emit_to", "emitEventTo({kind: 'Window', label: 'main'}, 'ping', [1, 2])"),
        },
        settle(h),
    }));
    ASSERT_EQ(code, 0) << h.diagnostics();

    EXPECT_EQ(h.result("emit_to"), ok(nullptr));
    // All six listeners are compared at once. One emission to the window "main" gives one event
    // each to Any, AnyLabel and Window, and none to WebviewWindow although its label is "main"
    // too. The zeros can be relied on because `settle` waited for a later emission.
    EXPECT_EQ(
        h.result("counts"),
        ok({{"any", 1}, {"anyLabel", 1}, {"window", 1}, {"webviewWindow", 0}, {"app", 0}, {"sentinel", 1}}));
    EXPECT_EQ(h.result("window")["payload"], json::array({1, 2}));
    EXPECT_EQ(h.result("window")["id"], h.result("listen window")["ok"]);
}

TEST(Events, resizing_window_main_reaches_any_window_and_webview_window_listeners) {
    AppHarness h({.page = "/events.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    platform::PhysicalSize size_after;
    const int code = h.run(join({
        {
            h.page_loaded("/events.html"),
            listen(h, "any", "vossa://resize", {{"kind", "Any"}}),
            listen(h, "window", "vossa://resize", {{"kind", "Window"}, {"label", "main"}}),
            listen(h, "webviewWindow", "vossa://resize", {{"kind", "WebviewWindow"}, {"label", "main"}}),
            listen(h, "anyLabel", "vossa://resize", {{"kind", "AnyLabel"}, {"label", "main"}}),
            listen(h, "app", "vossa://resize", {{"kind", "App"}}),
            h.call([&] {
                h.window()->set_inner_size({1000, 700});
            }),
            h.wait_for("any"),
            h.wait_for("window"),
            h.wait_for("webviewWindow"),
            // Until the window has its new size and the last resize said so.
            h.until([&] {
                // Both conditions are needed: the window can have its new size before the page has
                // heard of it, and an earlier resize event may carry another size.
                // `h.result("window")` is read afresh on each try.
                return h.window()->inner_size() == platform::PhysicalSize{1000, 700} &&
                       h.result("window")["payload"] == json{{"width", 1000}, {"height", 700}};
            }),
            h.call([&] { size_after = h.window()->inner_size(); }),
        },
        settle(h),
    }));
    ASSERT_EQ(code, 0) << h.diagnostics();

    const json counts = h.result("counts")["ok"];
    // One size change may produce several resize events, so the exact number is left open and the
    // other listeners are compared with the Any listener's count.
    EXPECT_GE(counts["any"].get<int>(), 1) << counts;
    EXPECT_EQ(counts["window"], counts["any"]);
    EXPECT_EQ(counts["webviewWindow"], counts["any"]);
    // Unlike the emission to a Window target above, a resize passes over an AnyLabel listener even
    // when the label matches.
    EXPECT_EQ(counts["anyLabel"], 0);
    EXPECT_EQ(counts["app"], 0);
    EXPECT_EQ(size_after, (platform::PhysicalSize{1000, 700}));
    EXPECT_EQ(h.result("window")["payload"], (json{{"width", 1000}, {"height", 700}}))
        << "the last resize carries the window's size in physical pixels";
}

TEST(Events, a_close_requested_listener_for_webview_window_main_keeps_the_window_open) {
    AppHarness h({.page = "/events.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    // Starts false, so the test passes only if the last step ran and found the window both in the
    // table and in the harness.
    bool open_after = false;
    const int code = h.run({
        h.page_loaded("/events.html"),
        listen(h, "close", "vossa://close-requested", {{"kind", "WebviewWindow"}, {"label", "main"}}),
        h.call([&] { request_close(h.app(), "main"); }),
        h.wait_for("close"),
        // A close that was not prevented would be under way by now.
        h.pause(std::chrono::milliseconds(500)),
        h.call([&] { open_after = window_table(h.app()).contains("main") && h.window() != nullptr; }),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_TRUE(open_after);
    // The page gets the request as an ordinary event with a null payload, under the id its
    // registration returned.
    EXPECT_EQ(h.result("close"), (json{{"event", "vossa://close-requested"},
                                       {"payload", nullptr},
                                       {"id", h.result("listen close")["ok"]}}));
}

TEST(Events, a_close_requested_listener_for_any_target_does_not_keep_the_window_open) {
    AppHarness h({.page = "/events.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    // Differs from the test before only in the listener's target. The last step never succeeds, so
    // the run cannot finish by completing its steps, and a result of 0 has to come from the loop
    // ending.
    const int code = h.run({
        h.page_loaded("/events.html"),
        listen(h, "close", "vossa://close-requested", {{"kind", "Any"}}),
        h.call([&] { request_close(h.app(), "main"); }),
        // The loop ends by itself when the last window is gone.
        [] { return false; },
    });
    EXPECT_EQ(code, 0) << "the window closed and, being the last, ended the loop\n" << h.diagnostics();
}

} // namespace
} // namespace orvane::e2e

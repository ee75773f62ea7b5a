/*
 * Drives the event system of a shell on the headless platform: registering listeners, emitting to
 * pages and in-shell handlers, and the events that windows raise themselves. Page commands go
 * through the "ipc" scheme as a real page would send them, and their effect is read from the
 * scripts that each headless web view evaluated. A page gets one script for an emission, naming
 * the ids of its listeners that match. Expected scripts are built with emit_script and
 * listen_script, so the tests pin which listeners are chosen, in what order and with what payload,
 * not the script text.
 */
#include "../app/page_call.h"

#include "event/events.h"
#include "event/scripts.h"
#include "manager/window_manager.h"
#include "windowing/window_creation.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvane;
using namespace orvane::event;
using namespace orvane::testing;
namespace pf = orvane::platform;
namespace hl = orvane::platform::headless;
using nlohmann::json;

namespace {

// The parts of a SchemeAnswer that the tests look at, with the body already parsed. A body that is
// not JSON gives a discarded value and does not throw.
struct Answer {
    bool arrived = false;
    bool ok = false;
    json value;
};

// Two windows, "main" (whose page is granted the event commands) and "other".
struct EventFixture : ::testing::Test {
    // The shell starts with no windows, so those in a test are the ones it creates itself. It is
    // declared before the handle because members are initialised in this order and the handle is
    // taken from the shell.
    TestShell shell{context_with_windows({})};
    AppHandle app = shell.handle();

    // A constructor cannot use the ASSERT macros, so a failed creation is only recorded here.
    EventFixture() {
        EXPECT_TRUE(create_window(app, entry("main")));
        EXPECT_TRUE(create_window(app, entry("other")));
    }

    // Static, so that the close tests can build entries without the fixture. The page address
    // matches the origin that PageCall sends by default.
    static WindowConfig entry(std::string label) {
        WindowConfig c;
        c.label = std::move(label);
        c.url = WebviewUrl::external("http://localhost:3000/");
        return c;
    }

    // The label has to name a web view that exists, since the result is dereferenced unchecked.
    // The cast holds because TestShell runs on the headless platform.
    hl::HeadlessWebView& webview(std::string_view label) {
        return *static_cast<hl::HeadlessWebView*>(webview_table(app).native(label));
    }
    hl::HeadlessWindow& window(std::string_view label) { return *webview(label).window(); }
    // At least one script must have run in the web view before this is called, as back() needs a
    // list that is not empty.
    const std::string& last_script(std::string_view label) {
        return webview(label).evaluated_scripts().back();
    }
    size_t script_count(std::string_view label) { return webview(label).evaluated_scripts().size(); }

    // Sends "plugin:event|<command>" from the page in web view "main" over the scheme.
    Answer call(const std::string& command, const json& body) {
        // The fields left out keep PageCall's defaults, so the call comes from "main" with the
        // test shell's key. The answer is read at once, so a command that answers later would show
        // as not arrived.
        auto a = scheme_call(app, {"plugin:event|" + command, body});
        return {a.arrived, a.ok(), a.json_body()};
    }

    // `listen` from the page of "main"; the new event id.
    EventId page_listen(const std::string& event, const EventTarget& target, uint32_t handler = 7) {
        auto a = call("listen", {{"event", event}, {"target", to_json(target)}, {"handler", handler}});
        EXPECT_TRUE(a.arrived && a.ok) << a.value.dump();
        return a.value.get<EventId>();
    }

    // A listener registered for the page of another web view.
    EventId listen_in(const std::string& webview_label, const std::string& event, const EventTarget& target) {
        // Registers directly and not by command, because call() sends from "main" alone.
        auto id = listen_page(app, webview_label, event, target, 9);
        EXPECT_TRUE(id) << id.error().message;
        return *id;
    }

    // The payload is JSON text and is compared byte for byte. The JSON library writes object keys
    // in alphabetical order, so expected payloads have to be spelled that way, with "height"
    // before "width".
    std::string emitted(std::string_view event, std::string_view payload, std::vector<EventId> ids) {
        return emit_script(event, payload, ids);
    }
};

} // namespace

TEST_F(EventFixture, listen_installs_the_record_in_the_calling_page_and_answers_consecutive_ids) {
    size_t before = script_count("main");
    // Sent by hand and not through page_listen, so that the answer can be checked together with
    // the handler number, which has to appear in the script.
    auto a = call("listen", {{"event", "ping"}, {"target", {{"kind", "Any"}}}, {"handler", 4242}});
    ASSERT_TRUE(a.ok) << a.value.dump();
    auto id = a.value.get<EventId>();
    ASSERT_EQ(script_count("main"), before + 1);
    EXPECT_EQ(last_script("main"), listen_script("ping", EventTarget::any(), 4242, id));
    // Ids come from one running sequence, and several later tests rely on this when they work out
    // an id as an offset from an earlier one.
    EXPECT_EQ(page_listen("ping", EventTarget::any()), id + 1);

    auto recorded = listeners_of(app)->page_listeners_of("main");
    ASSERT_EQ(recorded.count("ping"), 1u);
    EXPECT_EQ(recorded["ping"].size(), 2u);
    // Listeners are kept in the order they were registered, each as its id and target.
    EXPECT_EQ(recorded["ping"][0], std::make_pair(id, EventTarget::any()));
}

TEST_F(EventFixture, page_commands_refuse_bad_names_and_targets_as_argument_errors) {
    struct Case {
        std::string command;
        json body;
        std::string error;
    };
    // Each case breaks one argument, and the error names that argument and the command. The names
    // fail on a dot, a space and an exclamation mark; the targets fail on an unknown kind and on a
    // Window without a label; the last case leaves out the handler.
    const Case cases[] = {
        {"listen",
         {{"event", "my.event"}, {"target", {{"kind", "Any"}}}, {"handler", 1}},
         "invalid args `event` for command `listen`: Event name must include only alphanumeric characters, "
         "`-`, "
         "`/`, `:` and `_`."},
        {"emit",
         {{"event", "a b"}},
         "invalid args `event` for command `emit`: Event name must include only alphanumeric characters, "
         "`-`, "
         "`/`, `:` and `_`."},
        {"unlisten",
         {{"event", "x!"}, {"eventId", 1}},
         "invalid args `event` for command `unlisten`: Event name must include only alphanumeric characters, "
         "`-`, `/`, `:` and `_`."},
        {"emit_to",
         {{"target", {{"kind", "Nobody"}}}, {"event", "ping"}},
         "invalid args `target` for command `emit_to`: unknown variant `Nobody`, expected one of `Any`, "
         "`AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"},
        {"listen",
         {{"event", "ping"}, {"target", {{"kind", "Window"}}}, {"handler", 1}},
         "invalid args `target` for command `listen`: missing field `label`"},
        {"listen",
         {{"event", "ping"}, {"target", {{"kind", "Any"}}}},
         "invalid args `handler` for command `listen`: command listen missing required key handler"},
    };
    for (const auto& c : cases) {
        size_t before = script_count("main");
        auto a = call(c.command, c.body);
        ASSERT_TRUE(a.arrived) << c.body.dump();
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.value, c.error);
        EXPECT_EQ(script_count("main"), before) << "nothing is evaluated for a refused call";
    }
    // Checked once after the loop, so a record left behind by any refused listen would show up
    // here.
    EXPECT_TRUE(listeners_of(app)->page_listeners_of("main").empty());
}

TEST_F(EventFixture, emit_reaches_every_listening_page_with_all_ids_and_null_when_no_payload_is_given) {
    // A plain emit ignores targets, so the App listener is reached, and so is the one for a window
    // label that does not exist.
    auto in_main = page_listen("ping", EventTarget::app());
    auto in_other = listen_in("other", "ping", EventTarget::window("elsewhere"));
    // Listens for another name, so the "ping" script for "other" must leave its id out. It was
    // registered right after in_other, which makes its id in_other + 1 in the check below.
    listen_in("other", "pong", EventTarget::any());

    auto a = call("emit", {{"event", "ping"}});
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.value, nullptr);
    EXPECT_EQ(last_script("main"), emitted("ping", "null", {in_main}));
    EXPECT_EQ(last_script("other"), emitted("ping", "null", {in_other}));

    size_t other_before = script_count("other");
    // The apostrophe in the payload reaches emit_script as plain JSON text, with no escaping added
    // beforehand.
    call("emit", {{"event", "pong"}, {"payload", {{"n", 1}, {"s", "it's"}}}});
    EXPECT_EQ(script_count("other"), other_before + 1);
    EXPECT_EQ(last_script("other"), emitted("pong", R"({"n":1,"s":"it's"})", {in_other + 1}));
    EXPECT_EQ(last_script("main"), emitted("ping", "null", {in_main})) << "main has no pong listener";
}

TEST_F(EventFixture, emit_to_a_window_reaches_window_any_label_and_any_listeners_only) {
    // Seven listeners differ only in their target. An emission to window "main" matches Any,
    // AnyLabel "main" and Window "main"; App, the web view kinds of the same label and the window
    // of another label are passed over.
    auto any = page_listen("ping", EventTarget::any());
    auto any_label = page_listen("ping", EventTarget::any_label("main"));
    page_listen("ping", EventTarget::app());
    auto window = page_listen("ping", EventTarget::window("main"));
    page_listen("ping", EventTarget::webview("main"));
    page_listen("ping", EventTarget::webview_window("main"));
    page_listen("ping", EventTarget::window("other"));
    // A page with a set for the name but no matching entry still gets the script.
    listen_in("other", "ping", EventTarget::webview_window("other"));

    auto a = call("emit_to", {{"target", {{"kind", "Window"}, {"label", "main"}}},
                              {"event", "ping"},
                              {"payload", json::array({1, 2})}});
    ASSERT_TRUE(a.ok) << a.value.dump();
    EXPECT_EQ(last_script("main"), emitted("ping", "[1,2]", {any, any_label, window}));
    // The id list is empty because the one listener there is for a WebviewWindow.
    EXPECT_EQ(last_script("other"), emitted("ping", "[1,2]", {}));
}

TEST_F(EventFixture, emit_to_any_label_reaches_every_labelled_kind_of_that_label) {
    auto any = page_listen("ping", EventTarget::any());
    auto any_label = page_listen("ping", EventTarget::any_label("main"));
    page_listen("ping", EventTarget::app());
    auto window = page_listen("ping", EventTarget::window("main"));
    auto webview_l = page_listen("ping", EventTarget::webview("main"));
    auto webview_window = page_listen("ping", EventTarget::webview_window("main"));
    page_listen("ping", EventTarget::any_label("other"));

    // AnyLabel as the destination matches by label across the kinds, so only the App listener and
    // the one for label "other" are left out.
    ASSERT_TRUE(emit_to(app, EventTarget::any_label("main"), "ping", nullptr));
    EXPECT_EQ(last_script("main"),
              emitted("ping", "null", {any, any_label, window, webview_l, webview_window}));
    // Any as the destination filters nothing. The seven registrations took consecutive ids, so any
    // to any + 6 covers all of them, App and "other" included.
    ASSERT_TRUE(emit_to(app, EventTarget::any(), "ping", nullptr));
    EXPECT_EQ(last_script("main"),
              emitted("ping", "null", {any, any + 1, any + 2, any + 3, any + 4, any + 5, any + 6}));
}

TEST_F(EventFixture, after_unlisten_an_emission_no_longer_names_the_id_and_the_name_leaves_the_registry) {
    auto first = page_listen("ping", EventTarget::any());
    auto second = page_listen("ping", EventTarget::any());
    size_t before = script_count("main");
    ASSERT_TRUE(call("unlisten", {{"event", "ping"}, {"eventId", first}}).ok);
    EXPECT_EQ(script_count("main"), before) << "unlisten evaluates nothing";

    call("emit", {{"event", "ping"}});
    EXPECT_EQ(last_script("main"), emitted("ping", "null", {second}));

    // Removing the last listener drops the name itself from the page's records. That is why the
    // next emission evaluates nothing, whereas a page with listeners that merely do not match
    // still gets a script with an empty id list.
    ASSERT_TRUE(call("unlisten", {{"event", "ping"}, {"eventId", second}}).ok);
    EXPECT_EQ(listeners_of(app)->page_listeners_of("main").count("ping"), 0u);
    before = script_count("main");
    call("emit", {{"event", "ping"}});
    EXPECT_EQ(script_count("main"), before) << "no set, no script";
}

TEST_F(EventFixture, a_resize_of_main_reaches_any_window_and_webview_window_listeners_but_not_any_label) {
    // The filter for a window's own events differs from that of emit_to with a Window target:
    // WebviewWindow listeners of the label are included here and AnyLabel listeners are not.
    auto any = page_listen("vossa://resize", EventTarget::any());
    page_listen("vossa://resize", EventTarget::any_label("main"));
    auto window_l = page_listen("vossa://resize", EventTarget::window("main"));
    auto webview_window = page_listen("vossa://resize", EventTarget::webview_window("main"));
    page_listen("vossa://resize", EventTarget::webview("main"));
    page_listen("vossa://resize", EventTarget::window("other"));

    window("main").simulate(pf::window_event::Resized{{1024, 768}});
    EXPECT_EQ(last_script("main"),
              emitted("vossa://resize", R"({"height":768,"width":1024})", {any, window_l, webview_window}));

    // A resize of "other" reaches only the `Any` listener and the one labelled "other".
    window("other").simulate(pf::window_event::Resized{{10, 20}});
    // The listener for window "other" was the sixth registered, so its id is any + 5.
    EXPECT_EQ(last_script("main"), emitted("vossa://resize", R"({"height":20,"width":10})", {any, any + 5}));
}

TEST_F(EventFixture, built_in_events_carry_the_payloads_of_their_table) {
    struct Case {
        pf::WindowEvent happening;
        std::string event;
        std::string payload;
    };
    // One kind of happening can map to two names: Focused becomes "focus" or "blur" by its flag,
    // and the payload stays null since the name says it all.
    const Case cases[] = {
        {pf::window_event::Moved{{-5, 7}}, "vossa://move", R"({"x":-5,"y":7})"},
        {pf::window_event::Focused{true}, "vossa://focus", "null"},
        {pf::window_event::Focused{false}, "vossa://blur", "null"},
        {pf::window_event::ScaleFactorChanged{1.5, {300, 200}}, "vossa://scale-change",
         R"({"scaleFactor":1.5,"size":{"height":200,"width":300}})"},
        {pf::window_event::ThemeChanged{pf::Theme::Dark}, "vossa://theme-changed", R"("dark")"},
    };
    for (const auto& c : cases) {
        // Each case has its own event name, so listeners left from earlier cases do not appear in
        // the script.
        auto id = page_listen(c.event, EventTarget::window("main"));
        window("main").simulate(c.happening);
        EXPECT_EQ(last_script("main"), emitted(c.event, c.payload, {id}));
    }
}

TEST_F(EventFixture, drag_events_of_main_go_to_its_label_in_any_form_with_floating_point_positions) {
    auto any_label = page_listen("vossa://drag-drop", EventTarget::any_label("main"));
    auto webview_l = page_listen("vossa://drag-drop", EventTarget::webview("main"));
    page_listen("vossa://drag-drop", EventTarget::app());
    // Drag positions are floating-point numbers, so 12 is written as 12.0, unlike the whole
    // numbers of a move or resize.
    webview("main").push_drag(pf::drag_event::Drop{{"/tmp/a b.txt"}, {12, 22}});
    EXPECT_EQ(last_script("main"),
              emitted("vossa://drag-drop", R"({"paths":["/tmp/a b.txt"],"position":{"x":12.0,"y":22.0}})",
                      {any_label, webview_l}));
    // A Window listener of the same label hears drag events as well, and the App listener above
    // does not.
    auto leave = page_listen("vossa://drag-leave", EventTarget::window("main"));
    webview("main").push_drag(pf::drag_event::Leave{});
    EXPECT_EQ(last_script("main"), emitted("vossa://drag-leave", "null", {leave}));
}

TEST_F(EventFixture, window_and_webview_creation_is_announced_to_every_listener) {
    // Neither target has anything to do with the new window "third", so hearing about it shows
    // that creation events are not filtered by target.
    auto a = page_listen("vossa://window-created", EventTarget::window("main"));
    auto b = page_listen("vossa://webview-created", EventTarget::app());
    ASSERT_TRUE(create_window(app, entry("third")));
    const auto& scripts = webview("main").evaluated_scripts();
    // Guards the index below, since size() is unsigned and subtracting 2 from a smaller size would
    // wrap round.
    ASSERT_GE(scripts.size(), 2u);
    // The window is announced before its web view, so its script is the last but one.
    EXPECT_EQ(scripts[scripts.size() - 2], emitted("vossa://window-created", R"({"label":"third"})", {a}));
    EXPECT_EQ(scripts.back(), emitted("vossa://webview-created", R"({"label":"third"})", {b}));
}

namespace {
// One listener target, and whether a listener with it stops a close request from closing window
// "main".
struct CloseCase {
    EventTarget target;
    bool keeps_open;
};
} // namespace

TEST(CloseRequest, a_page_listener_for_this_window_keeps_it_open_and_hears_the_request_either_way) {
    // Hearing the request and holding the window open are separate questions. An Any listener is
    // told of the request but the window still closes; only Window and WebviewWindow targets with
    // the window's own label keep it open.
    const CloseCase cases[] = {
        {EventTarget::webview_window("main"), true},
        {EventTarget::window("main"), true},
        {EventTarget::any(), false},
        {EventTarget::any_label("main"), false},
        {EventTarget::window("other"), false},
        {EventTarget::webview("main"), false},
    };
    for (const auto& c : cases) {
        // A new shell for each case, so that neither a listener nor a closed window carries over
        // into the next.
        TestShell shell{context_with_windows({})};
        auto app = shell.handle();
        ASSERT_TRUE(create_window(app, EventFixture::entry("main")));
        auto* view = static_cast<hl::HeadlessWebView*>(webview_table(app).native("main"));
        auto id = listen_page(app, "main", "vossa://close-requested", c.target, 1);
        ASSERT_TRUE(id);

        request_close(app, "main");
        // The request reaches the page before the window goes.
        bool reaches = c.target.kind == EventTarget::Kind::Any || c.target == EventTarget::window("main") ||
                       c.target == EventTarget::webview_window("main");
        // Read before the loop is drained, while the web view is still there. Targets that do not
        // match still produce a script, with no ids, because the page has a listener for the name.
        EXPECT_EQ(view->evaluated_scripts().back(),
                  emit_script("vossa://close-requested", "null",
                              reaches ? std::vector<EventId>{*id} : std::vector<EventId>{}))
            << to_json(c.target).dump();
        // The window goes when the queued tasks run, so the table is checked only after this.
        shell.platform.drain();
        EXPECT_EQ(window_table(app).contains("main"), c.keeps_open) << to_json(c.target).dump();
    }
}

TEST(CloseRequest, listeners_of_a_destroyed_window_do_not_hold_a_later_window_of_the_same_label_open) {
    TestShell shell{context_with_windows({})};
    auto app = shell.handle();
    // Stays open throughout, so that "main" is not the last window when it is destroyed.
    ASSERT_TRUE(create_window(app, EventFixture::entry("keep")));
    ASSERT_TRUE(create_window(app, EventFixture::entry("main")));
    // A listener with this target holds the window open on a close request, as the cases above
    // show. If it outlived its window, the second "main" would not close at the end of this test.
    ASSERT_TRUE(listen_page(app, "main", "vossa://close-requested", EventTarget::window("main"), 1));
    // Destroying does not ask the page, so the listener cannot hold this window back.
    destroy_window(app, "main");
    shell.platform.drain();
    ASSERT_FALSE(window_table(app).contains("main"));

    ASSERT_TRUE(create_window(app, EventFixture::entry("main")));
    request_close(app, "main");
    shell.platform.drain();
    EXPECT_FALSE(window_table(app).contains("main"));
}

TEST_F(EventFixture, in_shell_handlers_run_after_the_pages_with_the_same_filter) {
    std::vector<std::string> seen;
    auto any =
        listen(app, "ping", EventTarget::any(), [&](const Event& e) { seen.push_back("any " + e.payload); });
    ASSERT_TRUE(any);
    ASSERT_TRUE(
        listen(app, "ping", EventTarget::app(), [&](const Event& e) { seen.push_back("app " + e.payload); }));
    ASSERT_TRUE(listen(app, "ping", EventTarget::window("main"),
                       [&](const Event&) { seen.push_back("window main"); }));
    ASSERT_TRUE(listen(app, "pong", EventTarget::any(), [&](const Event&) { seen.push_back("pong"); }));

    // Handlers receive the payload as JSON text, so 5 arrives as "5" and the string x further down
    // arrives with its quotes. They run in the order they were registered, and a plain emit
    // reaches all three targets.
    ASSERT_TRUE(emit(app, "ping", 5));
    EXPECT_EQ(seen, (std::vector<std::string>{"any 5", "app 5", "window main"}));
    seen.clear();
    // An emission to App matches the App and Any handlers, and leaves out the one for window
    // "main".
    ASSERT_TRUE(emit_to(app, EventTarget::app(), "ping", "x"));
    EXPECT_EQ(seen, (std::vector<std::string>{"any \"x\"", "app \"x\""}));
    seen.clear();
    // Follows the rule for a window's events, so the App handler is passed over this time.
    ASSERT_TRUE(emit_to_window(app, "main", "ping", nullptr));
    EXPECT_EQ(seen, (std::vector<std::string>{"any null", "window main"}));

    seen.clear();
    unlisten(app, *any);
    ASSERT_TRUE(emit_to(app, EventTarget::app(), "ping", 1));
    EXPECT_EQ(seen, (std::vector<std::string>{"app 1"}));

    // In-shell calls report a bad name with a wording of their own, which includes the name. The
    // page commands word it differently, and listen and emit share this one.
    auto bad = listen(app, "a.b", EventTarget::any(), [](const Event&) {});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "only alphanumeric, '-', '/', ':', '_' permitted for event names: a.b");
    auto bad_emit = emit(app, "a.b", nullptr);
    ASSERT_FALSE(bad_emit);
    EXPECT_EQ(bad_emit.error().message, bad.error().message);
}

TEST_F(EventFixture, handler_changes_made_during_an_emission_wait_for_the_next_one) {
    std::vector<std::string> seen;
    // Captured by reference, because the id is known only once listen has returned. The handler
    // first runs at the emit below, when it has been set.
    EventId first = 0;
    auto late = std::make_shared<std::optional<EventId>>();
    first = *listen(app, "ping", EventTarget::any(), [&, late](const Event&) {
        seen.push_back("first");
        // Makes the change happen once, so a second run of this handler would not register "late"
        // again.
        if (!*late) {
            *late = *listen(app, "ping", EventTarget::any(), [&](const Event&) { seen.push_back("late"); });
            unlisten(app, first);
        }
    });
    // During this emission the first handler adds "late" and removes itself, yet "late" does not
    // run: the set of handlers is settled when the emission starts.
    ASSERT_TRUE(emit(app, "ping", nullptr));
    EXPECT_EQ(seen, (std::vector<std::string>{"first"}));
    ASSERT_TRUE(emit(app, "ping", nullptr));
    // The list was not cleared, so the second emission added only "late", and the removed handler
    // ran just once.
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "late"}));
}

TEST_F(EventFixture, an_emission_from_another_thread_is_evaluated_on_the_main_thread) {
    auto id = page_listen("ping", EventTarget::any());
    // A default thread id stands for no thread, which lets it mark that the handler has not run
    // yet.
    std::thread::id handler_thread;
    ASSERT_TRUE(listen(app, "ping", EventTarget::any(),
                       [&](const Event&) { handler_thread = std::this_thread::get_id(); }));
    std::optional<Result<void>> result;
    std::thread worker([&] { result = emit(app, "ping", {{"from", "worker"}}); });
    // The loop has to run before the join, since the handler is reached from the main thread's
    // tasks. The result is read only after the join, when the worker has finished writing it.
    EXPECT_TRUE(shell.platform.run_until([&] { return handler_thread != std::thread::id(); }));
    worker.join();
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(handler_thread, std::this_thread::get_id());
    EXPECT_EQ(last_script("main"), emitted("ping", R"({"from":"worker"})", {id}));
}

TEST_F(EventFixture, listening_in_a_web_view_that_is_gone_fails_and_records_nothing) {
    // The web view is looked up before anything is stored, so the failed call leaves no record
    // under the label.
    auto r = listen_page(app, "nowhere", "ping", EventTarget::any(), 1);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "webview not found");
    EXPECT_TRUE(listeners_of(app)->page_listeners_of("nowhere").empty());
}

/*
 * Runs the window plugin's commands against a headless desktop and compares the JSON they answer,
 * and at times the native window's own state, with expected values. Most tests call through one of
 * two fixtures: one holds the shipped window under the shipped grants, the other widens the grants
 * so that setters can be reached too. A change is checked by asking a getter or the native window
 * afterwards, so the order of calls within a test matters. The last test hands an invoke straight
 * to the plugin from a worker thread and then pumps the main thread until the answer arrives.
 */
#include "granted_shell.h"

#include "plugins/window/window_plugin.h"

#include <mutex>
#include <optional>
#include <thread>

using namespace orvane;
using namespace orvane::testing;
using nlohmann::json;
namespace pf = orvane::platform;

namespace {

// Every window command the tests call, granted in every window, so the commands the
// shipped page may not call can be reached through the real dispatcher.
std::shared_ptr<const ipc::CommandAuthority> all_window_commands() {
    // The adjacent literals join into one space-separated list, so each line but the last must end
    // in a space; without it two names would fuse into one unknown command.
    return grant_commands("window",
                          "title is_resizable is_decorated is_always_on_top is_fullscreen is_enabled "
                          "is_maximized is_minimized is_visible is_focused inner_size outer_position "
                          "get_all_windows monitor_from_point set_title set_resizable set_decorations "
                          "set_always_on_top set_fullscreen set_enabled set_size set_position set_min_size "
                          "set_max_size center maximize unmaximize toggle_maximize internal_toggle_maximize "
                          "minimize unminimize show hide set_focus close destroy");
}

// Tests on this fixture pass the bare command name, such as "title", while ShippedPage's call also
// takes the plugin's name.
struct GrantedShell : PluginShell {
    GrantedShell() : PluginShell("window", all_window_commands()) {}
};

// The shipped window entry under the shipped grants.
struct ShippedPage : ::testing::Test {
    // Must stay declared before app: members are initialised in declaration order, and app is
    // taken from this shell.
    TestShell shell{context_with_windows({})};
    AppHandle app = shell.handle();

    // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor cannot
    // do that. A failed creation is recorded, but the test body still runs.
    ShippedPage() { EXPECT_TRUE(create_window(app, shipped_main())); }

    SchemeAnswer call(const std::string& plugin, const std::string& command, json args = json::object()) {
        // Joins the two names into the full command name, so "window" and "title" become
        // "plugin:window|title".
        return scheme_call(app, {"plugin:" + plugin + "|" + command, std::move(args)});
    }
};

// The work area is the frame less a strip of 50 physical pixels at the top, whatever the scale. A
// frame at (2880, 0) of 1920 × 1080 gives a work area at (2880, 50) of 1920 × 1030.
pf::Display display(std::string name, pf::PhysicalRect frame, double scale) {
    return {std::move(name),
            frame,
            {{frame.position.x, frame.position.y + 50}, {frame.size.width, frame.size.height - 50}},
            scale};
}

} // namespace

TEST_F(ShippedPage, the_shipped_window_on_a_2x_display_answers_physical_pixels) {
    EXPECT_EQ(call("window", "scale_factor").json_body(), json(2.0));
    // At scale 2 this is a window of 1440 × 920 logical units. The outer size is the same, so the
    // headless window adds no frame around its content.
    EXPECT_EQ(call("window", "inner_size").json_body(), (json{{"width", 2880}, {"height", 1840}}));
    EXPECT_EQ(call("window", "outer_size").json_body(), (json{{"width", 2880}, {"height", 1840}}));
    // Centred on the 2880 × 1800 display: the 1840-pixel window overhangs it by 20 above.
    EXPECT_EQ(call("window", "outer_position").json_body(), (json{{"x", 0}, {"y", -20}}));
    EXPECT_EQ(call("window", "get_all_windows").json_body(), json::array({"main"}));
    EXPECT_EQ(call("window", "title").json_body(), json("Orvane"));
}

TEST_F(ShippedPage, monitors_answer_name_size_position_work_area_and_scale_factor) {
    // The work area's height is the display's 1800 less the 50 pixels at the top. All sizes and
    // positions are physical, and the same object serves for the current, the primary and the only
    // available monitor.
    json headless = {
        {"name", "Headless 1"},
        {"size", {{"width", 2880}, {"height", 1800}}},
        {"position", {{"x", 0}, {"y", 0}}},
        {"workArea", {{"position", {{"x", 0}, {"y", 50}}}, {"size", {{"width", 2880}, {"height", 1750}}}}},
        {"scaleFactor", 2.0}};
    EXPECT_EQ(call("window", "current_monitor").json_body(), headless);
    EXPECT_EQ(call("window", "primary_monitor").json_body(), headless);
    EXPECT_EQ(call("window", "available_monitors").json_body(), json::array({headless}));

    // With no display left, the single-monitor question answers null while the list answers an
    // empty array.
    shell.platform.set_displays({});
    EXPECT_EQ(call("window", "primary_monitor").json_body(), json(nullptr));
    EXPECT_EQ(call("window", "available_monitors").json_body(), json::array());
}

TEST_F(ShippedPage, monitor_from_point_answers_the_display_whose_frame_holds_the_point) {
    // The displays share the edge at x = 2880. The right one is shorter, so the area below y =
    // 1080 beside the left display belongs to neither.
    shell.platform.set_displays(
        {display("left", {{0, 0}, {2880, 1800}}, 2.0), display("right", {{2880, 0}, {1920, 1080}}, 1.0)});
    struct Case {
        double x, y;
        json name; // null: no display
    };
    // Frames hold their left and top edges but not their right and bottom ones: 2879.5 is still on
    // the left display, 2880 is already on the right one, and 4800 = 2880 + 1920 is off both.
    // Coordinates may be fractional, and 1e12, far beyond a 32-bit integer, must still find no
    // display.
    const Case cases[] = {{0, 0, "left"},        {2879.5, 1799.9, "left"}, {2880, 0, "right"},
                          {4799, 1079, "right"}, {4800, 0, nullptr},       {3000, 1080, nullptr},
                          {-0.5, 10, nullptr},   {1e12, 0, nullptr}};
    for (const auto& c : cases) {
        auto answer = call("window", "monitor_from_point", {{"x", c.x}, {"y", c.y}});
        ASSERT_TRUE(answer.ok()) << answer.response.body;
        json got = answer.json_body();
        EXPECT_EQ(got.is_null() ? json(nullptr) : got["name"], c.name) << c.x << "," << c.y;
    }
    // The point at y = 10 lies in the frame but above the work area, which starts at y = 50, so
    // the lookup goes by the frame.
    auto right = call("window", "monitor_from_point", {{"x", 3000}, {"y", 10}}).json_body();
    EXPECT_EQ(right["workArea"],
              (json{{"position", {{"x", 2880}, {"y", 50}}}, {"size", {{"width", 1920}, {"height", 1030}}}}));
    EXPECT_EQ(right["scaleFactor"], json(1.0));
}

TEST_F(ShippedPage, theme_and_cursor_answer_what_the_desktop_says) {
    EXPECT_EQ(call("window", "theme").json_body(), json("light"));
    // The theme is read at the time of the call, so a change on the desktop shows in the next
    // answer.
    shell.platform.set_system_theme(pf::Theme::Dark);
    EXPECT_EQ(call("window", "theme").json_body(), json("dark"));
    shell.platform.set_cursor_position({-5, 700});
    EXPECT_EQ(call("window", "cursor_position").json_body(), (json{{"x", -5}, {"y", 700}}));
}

TEST_F(ShippedPage, the_target_is_the_labelled_window_or_else_the_caller_s_own) {
    // A missing label, a null label and the caller's own label all lead to the same window.
    for (const json& args : {json::object(), json{{"label", nullptr}}, json{{"label", "main"}}})
        EXPECT_EQ(call("window", "title", args).json_body(), json("Orvane")) << args;
    // An unknown label is an error and does not fall back to the caller's window.
    auto missing = call("window", "is_resizable", {{"label", "nope"}});
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.json_body(), json("window not found"));
}

// A command, its arguments, and what a getter answers after it.
struct ChangeThenAsk {
    const char* command;
    // Used in two ways: the size and position test wraps this under "value" before calling, while
    // the setter test passes it as the whole argument object.
    nlohmann::json args;
    const char* question;
    nlohmann::json answer;
};

TEST_F(GrantedShell, a_call_without_a_label_is_about_the_window_of_the_calling_web_view) {
    WindowConfig second;
    second.label = "second";
    second.title = "Second";
    add_window(second);
    // The last argument names the calling web view. With no label the answer follows the caller;
    // the next line shows that an explicit label overrides it.
    EXPECT_EQ(call("title", json::object(), "second").json_body(), json("Second"));
    EXPECT_EQ(call("title", {{"label", "main"}}, "second").json_body(), json("Orvane"));
    EXPECT_EQ(call("get_all_windows").json_body(), json::array({"main", "second"}));
}

TEST_F(ShippedPage, commands_the_shipped_page_lacks_are_refused_or_not_found) {
    // A refusal by the ACL quotes the full command name, and the title read next shows that the
    // setter never ran.
    EXPECT_EQ(call("window", "set_title", {{"value", "x"}}).json_body(),
              json("Command plugin:window|set_title not allowed by ACL"));
    EXPECT_EQ(call("window", "title").json_body(), json("Orvane"));
    // These get a different error, which quotes only the bare command name.
    for (const char* unhandled : {"activity_name", "scene_identifier"})
        EXPECT_EQ(call("window", unhandled).json_body(),
                  json(std::string("Command ") + unhandled + " not found"));
}

TEST_F(ShippedPage, internal_toggle_maximize_switches_a_resizable_maximizable_window_only) {
    struct Case {
        const char* label;
        bool resizable, maximizable, toggles;
    };
    // Both flags are needed: a window that lacks either one is left as it is.
    const Case cases[] = {{"both", true, true, true},
                          {"fixed", false, true, false},
                          {"nomax", true, false, false},
                          {"neither", false, false, false}};
    for (const auto& c : cases) {
        WindowConfig config;
        config.label = c.label;
        config.resizable = c.resizable;
        config.maximizable = c.maximizable;
        config.url = WebviewUrl::external("http://localhost:3000/");
        ASSERT_TRUE(create_window(app, config));
        auto* window = window_table(app).native(c.label);
        auto before = window->inner_size();
        // Two calls in a row: the first should maximize and the second restore. Where toggling is
        // not allowed, the expected state is false both times, yet the call still succeeds and
        // answers null.
        for (bool expect_maximized : {true, false}) {
            auto answer = call("window", "internal_toggle_maximize", {{"label", c.label}});
            ASSERT_TRUE(answer.ok()) << answer.response.body;
            EXPECT_EQ(answer.json_body(), json(nullptr));
            EXPECT_EQ(window->is_maximized(), c.toggles && expect_maximized) << c.label;
            EXPECT_EQ(call("window", "is_maximized", {{"label", c.label}}).json_body(),
                      json(c.toggles && expect_maximized));
        }
        // After the round trip a toggled window must be back at its old size, and the others must
        // never have changed.
        EXPECT_EQ(window->inner_size(), before) << c.label;
    }
}

TEST_F(ShippedPage, start_dragging_hands_the_move_to_the_desktop_and_answers_null) {
    // The cast is unchecked and holds only because this shell runs on the headless platform, whose
    // window counts the drags it is asked to start.
    auto& window = *static_cast<pf::headless::HeadlessWindow*>(window_table(app).native("main"));
    auto answer = call("window", "start_dragging");
    ASSERT_TRUE(answer.ok()) << answer.response.body;
    EXPECT_EQ(answer.json_body(), json(nullptr));
    EXPECT_EQ(window.drags(), 1);
    EXPECT_EQ(call("window", "start_dragging", {{"label", "nope"}}).json_body(), json("window not found"));
    // The call with the unknown label failed before reaching a window, so the count stays at 1.
    EXPECT_EQ(window.drags(), 1);
}

TEST_F(GrantedShell, sizes_and_positions_are_taken_in_either_unit_and_answered_in_physical_pixels) {
    // The window is at scale 2, so logical values double: 720 × 460 becomes 1440 × 920, and x =
    // 100.5 becomes 201. Physical values pass unchanged, even 1001, which is no whole number of
    // logical units.
    const ChangeThenAsk cases[] = {
        {"set_size",
         {{"Logical", {{"width", 720}, {"height", 460}}}},
         "inner_size",
         {{"width", 1440}, {"height", 920}}},
        {"set_size",
         {{"Physical", {{"width", 1001}, {"height", 600}}}},
         "inner_size",
         {{"width", 1001}, {"height", 600}}},
        {"set_position",
         {{"Logical", {{"x", 100.5}, {"y", -50}}}},
         "outer_position",
         {{"x", 201}, {"y", -100}}},
        {"set_position",
         {{"Physical", {{"x", 300}, {"y", 121}}}},
         "outer_position",
         {{"x", 300}, {"y", 121}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(after(c.command, {{"value", c.args}}, c.question), c.answer) << c.command << " " << c.args;

    // The last size case left 1001 × 600, so the size is set again to 1440 × 920 first. Centring
    // on the 2880 × 1800 display then gives (2880 − 1440) / 2 = 720 and (1800 − 920) / 2 = 440.
    // The whole display counts, not its work area, which would give y = 465.
    ASSERT_TRUE(call("set_size", {{"value", {{"Logical", {{"width", 720}, {"height", 460}}}}}}).ok());
    EXPECT_EQ(after("center", json::object(), "outer_position"), (json{{"x", 720}, {"y", 440}}));
}

TEST_F(GrantedShell, size_limits_are_set_in_either_unit_and_lifted_by_null) {
    // The limits are read from the native window, which keeps them in logical units: at scale 2,
    // the physical 1000 × 700 set below is stored as 500 × 350.
    EXPECT_EQ(native().attributes().min_inner_size, (pf::LogicalSize{390, 640}));
    ASSERT_TRUE(call("set_min_size", {{"value", {{"Physical", {{"width", 1000}, {"height", 700}}}}}}).ok());
    EXPECT_EQ(native().attributes().min_inner_size, (pf::LogicalSize{500, 350}));
    ASSERT_TRUE(call("set_max_size", {{"value", {{"Logical", {{"width", 2000}, {"height", 1500}}}}}}).ok());
    EXPECT_EQ(native().attributes().max_inner_size, (pf::LogicalSize{2000, 1500}));
    // A null value and a missing value mean the same here, unlike in set_title, where a missing
    // value is an error.
    for (const json& lift : {json{{"value", nullptr}}, json::object()}) {
        ASSERT_TRUE(call("set_min_size", lift).ok());
        ASSERT_TRUE(call("set_max_size", lift).ok());
        EXPECT_EQ(native().attributes().min_inner_size, std::nullopt) << lift;
        EXPECT_EQ(native().attributes().max_inner_size, std::nullopt) << lift;
    }
}

TEST_F(GrantedShell, setters_and_actions_change_what_the_getters_answer) {
    // The rows run in order on one window and build on each other: unmaximize undoes the row
    // before it, and the two toggles go from false to true and back. The window is no longer
    // resizable after the second row, yet toggle_maximize still works, where
    // internal_toggle_maximize would do nothing.
    const ChangeThenAsk cases[] = {
        {"set_title", {{"value", "Renamed"}}, "title", "Renamed"},
        {"set_resizable", {{"value", false}}, "is_resizable", false},
        {"set_decorations", {{"value", false}}, "is_decorated", false},
        {"set_always_on_top", {{"value", true}}, "is_always_on_top", true},
        {"set_fullscreen", {{"value", true}}, "is_fullscreen", true},
        {"set_fullscreen", {{"value", false}}, "is_fullscreen", false},
        {"set_enabled", {{"value", false}}, "is_enabled", false},
        {"maximize", json::object(), "is_maximized", true},
        {"unmaximize", json::object(), "is_maximized", false},
        {"toggle_maximize", json::object(), "is_maximized", true},
        {"toggle_maximize", json::object(), "is_maximized", false},
        {"minimize", json::object(), "is_minimized", true},
        {"unminimize", json::object(), "is_minimized", false},
        {"hide", json::object(), "is_visible", false},
        {"show", json::object(), "is_visible", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(after(c.command, c.args, c.question), c.answer) << c.command << " " << c.args;
}

TEST_F(GrantedShell, set_focus_focuses_another_window_named_by_label) {
    WindowConfig second;
    second.label = "second";
    second.focus = false;
    add_window(second);
    // Puts the focus on the main window first, so that the later true can only come from
    // set_focus.
    native("main").focus();
    ASSERT_EQ(call("is_focused", {{"label", "second"}}).json_body(), json(false));
    ASSERT_TRUE(call("set_focus", {{"label", "second"}}).ok());
    EXPECT_EQ(call("is_focused", {{"label", "second"}}).json_body(), json(true));
}

TEST_F(GrantedShell, close_asks_whoever_guards_the_window_and_destroy_asks_no_one) {
    WindowConfig other;
    other.label = "other";
    add_window(other);
    std::vector<std::string> asked;
    app.internals().close_requested_listener = [&](const std::string& label) {
        asked.push_back(label);
        return true; // the page keeps it open
    };
    // The answer is null even though the window will stay open: success means that the close was
    // requested, not that it happened.
    auto close = call("close", {{"label", "other"}});
    ASSERT_TRUE(close.ok()) << close.response.body;
    EXPECT_EQ(close.json_body(), json(nullptr));
    // Runs the queued work, so that the listener has been asked before the checks.
    shell.platform.drain();
    EXPECT_EQ(asked, std::vector<std::string>{"other"});
    EXPECT_EQ(call("get_all_windows").json_body(), json::array({"main", "other"}));

    auto destroy = call("destroy", {{"label", "other"}});
    ASSERT_TRUE(destroy.ok()) << destroy.response.body;
    EXPECT_EQ(destroy.json_body(), json(nullptr));
    shell.platform.drain();
    // Still the single entry from the close above: destroy did not consult the listener, although
    // it would have kept the window open.
    EXPECT_EQ(asked, std::vector<std::string>{"other"});
    EXPECT_EQ(call("get_all_windows").json_body(), json::array({"main"}));
    EXPECT_EQ(call("title", {{"label", "other"}}).json_body(), json("window not found"));
}

TEST_F(GrantedShell, ill_typed_or_missing_arguments_name_the_command_and_the_key) {
    struct Case {
        const char* command;
        json args;
        const char* error;
    };
    // The texts are matched word for word and follow the argument's path: a missing key, a wrong
    // type, an unknown unit, a missing field, then a number out of range or not whole. Sizes must
    // fit u32, so −1 fails, while positions are i32 and may be negative but not 1.5.
    const Case cases[] = {
        {"set_title", json::object(),
         "invalid args `value` for command `set_title`: command set_title missing required key value"},
        {"set_title",
         {{"value", 5}},
         "invalid args `value` for command `set_title`: invalid type: integer `5`, expected a string"},
        {"set_resizable",
         {{"value", "yes"}},
         "invalid args `value` for command `set_resizable`: invalid type: string \"yes\", expected a "
         "boolean"},
        {"title",
         {{"label", 3}},
         "invalid args `label` for command `title`: invalid type: integer `3`, expected a string"},
        {"set_size",
         {{"value", {{"Inches", {{"width", 1}, {"height", 1}}}}}},
         "invalid args `value` for command `set_size`: unknown variant `Inches`, expected `Physical` or "
         "`Logical`"},
        {"set_size",
         {{"value", {{"Logical", {{"width", 1}}}}}},
         "invalid args `value` for command `set_size`: missing field `height`"},
        {"set_size",
         {{"value", {{"Physical", {{"width", -1}, {"height", 1}}}}}},
         "invalid args `value` for command `set_size`: invalid value: integer `-1`, expected u32"},
        {"set_position",
         {{"value", {{"x", 1}, {"y", 2}}}},
         "invalid args `value` for command `set_position`: invalid type: map, expected enum Position"},
        {"set_position",
         {{"value", {{"Physical", {{"x", 1.5}, {"y", 2}}}}}},
         "invalid args `value` for command `set_position`: invalid type: floating point `1.5`, expected i32"},
        {"set_min_size",
         {{"value", "big"}},
         "invalid args `value` for command `set_min_size`: invalid type: string \"big\", expected enum Size"},
        {"monitor_from_point",
         {{"x", 1}},
         "invalid args `y` for command `monitor_from_point`: command monitor_from_point missing required key "
         "y"},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args);
        EXPECT_FALSE(answer.ok()) << c.command;
        EXPECT_EQ(answer.json_body(), json(c.error)) << c.command << " " << c.args;
    }
    // An argument error wins over an unknown label, and nothing changed.
    EXPECT_EQ(
        call("set_title", {{"label", "nope"}}).json_body(),
        json("invalid args `value` for command `set_title`: command set_title missing required key value"));
    // With a valid value the same label now gets as far as the window lookup and fails there.
    EXPECT_EQ(call("set_title", {{"label", "nope"}, {"value", "x"}}).json_body(), json("window not found"));
    EXPECT_EQ(call("title").json_body(), json("Orvane"));
}

TEST_F(GrantedShell, a_call_handled_off_the_main_thread_is_answered_once_the_main_thread_has_run_it) {
    WebviewRef caller{app, "main", "main"};
    // Guards response, which the responder writes and answered() reads.
    std::mutex mutex;
    std::optional<ipc::CallResponse> response;
    // Captures mutex and response by reference, so both must outlive any answer still pending.
    ipc::CallResponder responder = [&](const WebviewRef&, const std::string&, ipc::CallResponse r, uint32_t,
                                       uint32_t) {
        std::lock_guard lock(mutex);
        response = std::move(r);
    };
    // The plugin is called directly here, without the dispatcher and its permission check.
    auto plugin = plugins::window_plugin();
    std::thread worker([&] {
        ipc::Invoke invoke{caller,
                           "set_title",
                           "plugin:window|set_title",
                           ipc::CallBody{json{{"value", "From a worker"}}},
                           {},
                           {},
                           ipc::Resolver(caller, "set_title", 1, 2, responder)};
        // True only says that the plugin took the command; the title has not changed yet.
        EXPECT_TRUE(plugin->extend_api(invoke));
    });
    // The main thread blocks here, so extend_api must return without waiting for it, or both
    // threads would hang.
    worker.join();
    auto answered = [&] {
        std::lock_guard lock(mutex);
        return response.has_value();
    };
    // The worker is done but the main thread has not run the queued work: there is no answer and
    // the old title stands.
    EXPECT_FALSE(answered());
    EXPECT_EQ(native().title(), "Orvane");

    // Pumps the main thread until the responder has stored an answer, and fails the test if that
    // does not happen.
    ASSERT_TRUE(shell.platform.run_until(answered));
    EXPECT_EQ(native().title(), "From a worker");
    // Gives a null pointer if the command answered with an error, which the next line turns into a
    // test failure.
    const auto* ok = std::get_if<ipc::CallOk>(&*response);
    ASSERT_TRUE(ok);
    // The body is still raw JSON text at this level, hence the string "null" rather than a parsed
    // null.
    EXPECT_EQ(std::get<ipc::JsonText>(ok->body).text, "null");
}

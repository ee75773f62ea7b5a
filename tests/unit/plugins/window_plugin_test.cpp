#include "../app/page_call.h"

#include "ipc/authority.h"
#include "manager/window_manager.h"
#include "platform/headless/headless_platform.h"
#include "windowing/window_creation.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>

using namespace orvane;
using namespace orvane::testing;
using nlohmann::json;
namespace pf = orvane::platform;

namespace {

// The shipped `main` entry: 1440 × 920 logical, centred, overlay title bar.
WindowConfig shipped_main() {
    auto config = shipped_context()->windows.front();
    config.url = WebviewUrl::external("http://localhost:3000/");
    return config;
}

// Grants every window command in every window, so the commands the shipped page may not
// call can be reached through the real dispatcher.
std::shared_ptr<const ipc::CommandAuthority> all_window_commands() {
    std::istringstream names(
        "title is_resizable is_decorated is_always_on_top is_fullscreen is_enabled "
        "is_maximized is_minimized is_visible is_focused inner_size outer_position "
        "get_all_windows monitor_from_point set_title set_resizable set_decorations "
        "set_always_on_top set_fullscreen set_enabled set_size set_position set_min_size "
        "set_max_size center maximize unmaximize toggle_maximize internal_toggle_maximize "
        "minimize unminimize show hide set_focus close destroy");
    std::vector<std::string> commands{std::istream_iterator<std::string>(names), {}};
    json allow = json::array();
    for (std::string c : commands) {
        std::replace(c.begin(), c.end(), '_', '-');
        allow.push_back("allow-" + c);
    }
    json data = {{"capability",
                  {{"identifier", "test"},
                   {"windows", {"*"}},
                   {"local", true},
                   {"remote", {"http://localhost:3000/*"}},
                   {"permissions", {"core:window:default"}}}},
                 {"manifests", {{"core:window", {{"commands", commands}, {"default", allow}}}}}};
    return ipc::build_authority(data, "app.test").value();
}

struct GrantedShell : ::testing::Test {
    TestShell shell{context_with_windows({}), {}, all_window_commands()};
    AppHandle app = shell.handle();

    GrantedShell() { EXPECT_TRUE(create_window(app, shipped_main())); }

    SchemeAnswer call(const std::string& command, json args = json::object(), std::string from = "main") {
        return scheme_call(
            app, {"plugin:window|" + command, std::move(args), "http://localhost:3000", std::move(from)});
    }

    // Calls `command` and expects null, then answers the getter `question`.
    json after(const std::string& command, json args, const std::string& question) {
        auto answer = call(command, args);
        EXPECT_TRUE(answer.ok()) << command << " " << args << ": " << answer.response.body;
        EXPECT_EQ(answer.json_body(), json(nullptr)) << command;
        return call(question).json_body();
    }

    pf::headless::HeadlessWindow& native(const std::string& label = "main") {
        return *static_cast<pf::headless::HeadlessWindow*>(window_table(app).native(label));
    }

    void add_window(WindowConfig config) {
        config.url = WebviewUrl::external("http://localhost:3000/");
        ASSERT_TRUE(create_window(app, config));
    }
};

// The shipped window entry under the shipped grants.
struct ShippedPage : ::testing::Test {
    TestShell shell{context_with_windows({})};
    AppHandle app = shell.handle();

    ShippedPage() { EXPECT_TRUE(create_window(app, shipped_main())); }

    SchemeAnswer call(const std::string& plugin, const std::string& command, json args = json::object()) {
        return scheme_call(app, {"plugin:" + plugin + "|" + command, std::move(args)});
    }
};

pf::Display display(std::string name, pf::PhysicalRect frame, double scale) {
    return {std::move(name),
            frame,
            {{frame.position.x, frame.position.y + 50}, {frame.size.width, frame.size.height - 50}},
            scale};
}

} // namespace

TEST_F(ShippedPage, the_shipped_window_on_a_2x_display_answers_physical_pixels) {
    EXPECT_EQ(call("window", "scale_factor").json_body(), json(2.0));
    EXPECT_EQ(call("window", "inner_size").json_body(), (json{{"width", 2880}, {"height", 1840}}));
    EXPECT_EQ(call("window", "outer_size").json_body(), (json{{"width", 2880}, {"height", 1840}}));
    // Centred on the 2880 × 1800 display: the 1840-pixel window overhangs it by 20 above.
    EXPECT_EQ(call("window", "outer_position").json_body(), (json{{"x", 0}, {"y", -20}}));
    EXPECT_EQ(call("window", "get_all_windows").json_body(), json::array({"main"}));
    EXPECT_EQ(call("window", "title").json_body(), json("Orvane"));
}

TEST_F(ShippedPage, monitors_answer_name_size_position_work_area_and_scale_factor) {
    json headless = {
        {"name", "Headless 1"},
        {"size", {{"width", 2880}, {"height", 1800}}},
        {"position", {{"x", 0}, {"y", 0}}},
        {"workArea", {{"position", {{"x", 0}, {"y", 50}}}, {"size", {{"width", 2880}, {"height", 1750}}}}},
        {"scaleFactor", 2.0}};
    EXPECT_EQ(call("window", "current_monitor").json_body(), headless);
    EXPECT_EQ(call("window", "primary_monitor").json_body(), headless);
    EXPECT_EQ(call("window", "available_monitors").json_body(), json::array({headless}));

    shell.platform.set_displays({});
    EXPECT_EQ(call("window", "primary_monitor").json_body(), json(nullptr));
    EXPECT_EQ(call("window", "available_monitors").json_body(), json::array());
}

TEST_F(ShippedPage, monitor_from_point_answers_the_display_whose_frame_holds_the_point) {
    shell.platform.set_displays(
        {display("left", {{0, 0}, {2880, 1800}}, 2.0), display("right", {{2880, 0}, {1920, 1080}}, 1.0)});
    struct Case {
        double x, y;
        json name; // null: no display
    };
    const Case cases[] = {{0, 0, "left"},        {2879.5, 1799.9, "left"}, {2880, 0, "right"},
                          {4799, 1079, "right"}, {4800, 0, nullptr},       {3000, 1080, nullptr},
                          {-0.5, 10, nullptr},   {1e12, 0, nullptr}};
    for (const auto& c : cases) {
        auto answer = call("window", "monitor_from_point", {{"x", c.x}, {"y", c.y}});
        ASSERT_TRUE(answer.ok()) << answer.response.body;
        json got = answer.json_body();
        EXPECT_EQ(got.is_null() ? json(nullptr) : got["name"], c.name) << c.x << "," << c.y;
    }
    auto right = call("window", "monitor_from_point", {{"x", 3000}, {"y", 10}}).json_body();
    EXPECT_EQ(right["workArea"],
              (json{{"position", {{"x", 2880}, {"y", 50}}}, {"size", {{"width", 1920}, {"height", 1030}}}}));
    EXPECT_EQ(right["scaleFactor"], json(1.0));
}

TEST_F(ShippedPage, theme_and_cursor_answer_what_the_desktop_says) {
    EXPECT_EQ(call("window", "theme").json_body(), json("light"));
    shell.platform.set_system_theme(pf::Theme::Dark);
    EXPECT_EQ(call("window", "theme").json_body(), json("dark"));
    shell.platform.set_cursor_position({-5, 700});
    EXPECT_EQ(call("window", "cursor_position").json_body(), (json{{"x", -5}, {"y", 700}}));
}

TEST_F(ShippedPage, the_target_is_the_labelled_window_or_else_the_caller_s_own) {
    for (const json& args : {json::object(), json{{"label", nullptr}}, json{{"label", "main"}}})
        EXPECT_EQ(call("window", "title", args).json_body(), json("Orvane")) << args;
    auto missing = call("window", "is_resizable", {{"label", "nope"}});
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.json_body(), json("window not found"));
}

TEST_F(GrantedShell, a_call_without_a_label_is_about_the_window_of_the_calling_web_view) {
    WindowConfig second;
    second.label = "second";
    second.title = "Second";
    add_window(second);
    EXPECT_EQ(call("title", json::object(), "second").json_body(), json("Second"));
    EXPECT_EQ(call("title", {{"label", "main"}}, "second").json_body(), json("Orvane"));
    EXPECT_EQ(call("get_all_windows").json_body(), json::array({"main", "second"}));
}

TEST_F(ShippedPage, commands_the_shipped_page_lacks_are_refused_or_not_found) {
    EXPECT_EQ(call("window", "set_title", {{"value", "x"}}).json_body(),
              json("Command plugin:window|set_title not allowed by ACL"));
    EXPECT_EQ(call("window", "title").json_body(), json("Orvane"));
    for (const char* unhandled : {"activity_name", "scene_identifier"})
        EXPECT_EQ(call("window", unhandled).json_body(),
                  json(std::string("Command ") + unhandled + " not found"));
}

#pragma once

// The window plugin's fixtures: a shell on the headless platform with the shipped `main`
// window entry, under a grant of every window command.

#include "local_page.h"

#include "manager/window_manager.h"
#include "platform/headless/headless_platform.h"
#include "windowing/window_creation.h"

#include <gtest/gtest.h>
#include <iterator>
#include <sstream>

namespace orvane::testing {

// The shipped `main` entry: 1440 × 920 logical, centred, overlay title bar.
inline WindowConfig shipped_main() {
    auto config = shipped_context()->windows.front();
    config.url = WebviewUrl::external("http://localhost:3000/");
    return config;
}

// Grants every window command in every window, so the commands the shipped page may not
// call can be reached through the real dispatcher.
inline std::shared_ptr<const ipc::CommandAuthority> all_window_commands() {
    std::istringstream names(
        "title is_resizable is_decorated is_always_on_top is_fullscreen is_enabled "
        "is_maximized is_minimized is_visible is_focused is_maximizable is_minimizable is_closable theme "
        "inner_size outer_position get_all_windows monitor_from_point "
        "set_title set_resizable set_decorations set_always_on_top set_fullscreen set_enabled set_size "
        "set_position set_min_size set_max_size set_maximizable set_minimizable set_closable set_shadow "
        "set_always_on_bottom set_content_protected set_simple_fullscreen set_focusable set_skip_taskbar "
        "set_cursor_grab set_cursor_visible set_ignore_cursor_events set_visible_on_all_workspaces "
        "set_size_constraints set_cursor_position set_effects set_title_bar_style set_theme "
        "set_background_color set_cursor_icon set_icon set_progress_bar set_badge_count set_badge_label "
        "start_resize_dragging request_user_attention "
        "center maximize unmaximize toggle_maximize internal_toggle_maximize "
        "minimize unminimize show hide set_focus close destroy create");
    return granting("window", {std::istream_iterator<std::string>(names), {}});
}

struct GrantedShell : ::testing::Test {
    TestShell shell{context_with_windows({}), {}, all_window_commands()};
    AppHandle app = shell.handle();

    GrantedShell() { EXPECT_TRUE(create_window(app, shipped_main())); }

    SchemeAnswer call(const std::string& command, nlohmann::json args = nlohmann::json::object(),
                      std::string from = "main") {
        return scheme_call(
            app, {"plugin:window|" + command, std::move(args), "http://localhost:3000", std::move(from)});
    }

    // Calls `command` and expects null, then answers the getter `question`.
    nlohmann::json after(const std::string& command, nlohmann::json args, const std::string& question) {
        auto answer = call(command, args);
        EXPECT_TRUE(answer.ok()) << command << " " << args << ": " << answer.response.body;
        EXPECT_EQ(answer.json_body(), nlohmann::json(nullptr)) << command;
        return call(question).json_body();
    }

    platform::headless::HeadlessWindow& native(const std::string& label = "main") {
        return *static_cast<platform::headless::HeadlessWindow*>(window_table(app).native(label));
    }

    void add_window(WindowConfig config) {
        config.url = WebviewUrl::external("http://localhost:3000/");
        ASSERT_TRUE(create_window(app, config));
    }
};

// A command, its arguments, and what a getter answers after it.
struct ChangeThenAsk {
    const char* command;
    nlohmann::json args;
    const char* question;
    nlohmann::json answer;
};

} // namespace orvane::testing

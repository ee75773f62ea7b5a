#pragma once

// The window plugin's fixtures: a shell on the headless platform with the shipped `main`
// window entry, under a grant of every window command.

#include "granted_shell.h"

#include "manager/window_manager.h"
#include "platform/headless/headless_platform.h"
#include "windowing/window_creation.h"

#include <gtest/gtest.h>

namespace orvane::testing {

// Grants every window command in every window, so the commands the shipped page may not
// call can be reached through the real dispatcher.
inline std::shared_ptr<const ipc::CommandAuthority> all_window_commands() {
    return grant_commands(
        "window",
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
}

struct GrantedShell : PluginShell {
    GrantedShell() : PluginShell("window", all_window_commands()) {}
};

// A command, its arguments, and what a getter answers after it.
struct ChangeThenAsk {
    const char* command;
    nlohmann::json args;
    const char* question;
    nlohmann::json answer;
};

} // namespace orvane::testing

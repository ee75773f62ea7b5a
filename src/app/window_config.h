#pragma once

// The window entry: what the configuration holds for each window and what a page sends
// to create one. Field names, spellings and defaults are part of the page protocol.

#include "platform/platform.h"
#include "support/error.h"

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace orvane {

// Where a web view's page comes from: an absolute URL, or a path resolved against the
// application's base URL.
struct WebviewUrl {
    enum class Kind { External, App };
    Kind kind = Kind::App;
    std::string value = "index.html";

    static WebviewUrl external(std::string url) { return {Kind::External, std::move(url)}; }
    static WebviewUrl app(std::string path) { return {Kind::App, std::move(path)}; }
    bool operator==(const WebviewUrl&) const = default;
};

struct OverflowMargin {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const OverflowMargin&) const = default;
};
// `true` keeps the window inside the display; a margin keeps it that far inside.
using PreventOverflow = std::variant<bool, OverflowMargin>;

using BackgroundThrottling = platform::BackgroundThrottling;
enum class ScrollBarStyle { Default, FluentOverlay };

struct WindowConfig {
    std::string label = "main";
    bool create = true;
    WebviewUrl url;
    std::optional<std::string> user_agent;
    bool drag_drop_enabled = true;
    bool center = false;
    std::optional<double> x;
    std::optional<double> y;
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<PreventOverflow> prevent_overflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title = "Vossa App";
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    std::optional<std::string> window_classname;
    std::optional<platform::Theme> theme;
    platform::TitleBarStyle title_bar_style = platform::TitleBarStyle::Visible;
    std::optional<platform::LogicalPosition> traffic_light_position;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> additional_browser_args;
    bool shadow = true;
    std::optional<nlohmann::json> window_effects; // an object with an "effects" array
    bool incognito = false;
    std::optional<std::string> parent;
    std::optional<std::string> proxy_url;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    std::optional<bool> devtools;
    std::optional<platform::Rgba> background_color;
    std::optional<BackgroundThrottling> background_throttling;
    bool javascript_disabled = false;
    bool allow_link_preview = true;
    bool disable_input_accessory_view = false;
    std::optional<std::string> data_directory;
    std::optional<std::array<uint8_t, 16>> data_store_identifier;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
    std::optional<std::string> activity_name;
    std::optional<std::string> created_by_activity_name;
    std::optional<std::string> requested_by_scene_identifier;
    bool general_autofill_enabled = true;
};

// Reads a window entry from JSON: absent keys take their defaults, unknown keys are
// ignored, a key given twice (in either spelling) fails with "duplicate field `key`".
// `repeated` names the keys the JSON text gave twice, which the parsed value cannot show.
// Thread-safe.
Result<WindowConfig> read_window_config(const nlohmann::json& value,
                                        std::span<const std::string> repeated = {});

// "light" or "dark".
Result<platform::Theme> read_theme(const nlohmann::json& value);

// A data store identifier: an array of 16 byte values.
Result<platform::DataStoreId> read_data_store_identifier(const nlohmann::json& value);

// "overlay" and "transparent" (any letter case) give those styles; anything else visible.
platform::TitleBarStyle parse_title_bar_style(std::string_view text);

// Colours as the page may spell them: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa",
// [r, g, b], [r, g, b, a], or {"red", "green", "blue", "alpha"}.
Result<platform::Rgba> read_color(const nlohmann::json& value);

} // namespace orvane

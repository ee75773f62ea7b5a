#pragma once

// Reading the values of the window setters beyond positions and sizes: names (theme,
// title-bar style, cursor icon, resize direction, attention kind) and records (size
// constraints, progress bar, effects, image, colour). Each reader answers the reason a
// value is wrong; the setter puts the command and the key in front. Pure; any thread.

#include "platform/platform.h"
#include "support/error.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace orvane::plugins::window {

// Text compared without regard to letter case, as in the window configuration: "overlay"
// and "transparent" give those styles, any other text the visible one.
Result<platform::TitleBarStyle> read_title_bar_style(const nlohmann::json& value);
// The camelCase names of the cursor icons: "default", "hand", "notAllowed", "ewResize" ...
Result<platform::CursorIcon> read_cursor_icon(const nlohmann::json& value);
// "East", "North", "NorthEast", "NorthWest", "South", "SouthEast", "SouthWest", "West".
Result<platform::ResizeDirection> read_resize_direction(const nlohmann::json& value);
// "#rrggbb", "#rrggbbaa" (and the short forms), [r, g, b], [r, g, b, a] or
// {"red", "green", "blue", "alpha"}, as in the window configuration.
Result<platform::Rgba> read_colour(const nlohmann::json& value);

enum class UserAttention { Critical, Informational };
Result<UserAttention> read_user_attention(const nlohmann::json& value);

// One edge of a size constraint: a plain number is in logical pixels; {"Logical": n} and
// {"Physical": n} say the unit.
struct LengthArg {
    double value = 0;
    bool physical = false;
    double to_logical(double scale_factor) const { return physical ? value / scale_factor : value; }
};

// {"minWidth", "minHeight", "maxWidth", "maxHeight"}, each optional (absent or null: no
// limit on that edge). The keys are camelCase, as in every record the page sends.
struct SizeConstraintsArg {
    std::optional<LengthArg> min_width, min_height, max_width, max_height;
    platform::SizeConstraints to_logical(double scale_factor) const;
};
Result<SizeConstraintsArg> read_size_constraints(const nlohmann::json& value);

enum class ProgressStatus { None, Normal, Indeterminate, Paused, Error };
// {"status": "none" | "normal" | "indeterminate" | "paused" | "error", "progress": number},
// both optional.
struct ProgressBarState {
    std::optional<ProgressStatus> status;
    std::optional<double> progress;
};
Result<ProgressBarState> read_progress_bar(const nlohmann::json& value);

// An object with an "effects" sequence, as in the window configuration. Read to check it
// only: no effect has a meaning on this desktop.
Result<void> check_effects(const nlohmann::json& value);

} // namespace orvane::plugins::window

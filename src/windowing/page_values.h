#pragma once

// The JSON forms of the values that window and web view commands exchange with the page:
// physical positions and sizes out; positions and sizes in either unit ("Logical" or
// "Physical") and colours in. Pure; any thread.

#include "ipc/args.h"
#include "platform/platform.h"

#include <nlohmann/json.hpp>
#include <variant>

namespace orvane {

// A position or size the page gave in either unit; the platform takes logical pixels,
// so physical ones are divided by the scale of the window they are for.
struct PositionArg {
    std::variant<platform::LogicalPosition, platform::PhysicalPosition> value;
    platform::LogicalPosition to_logical(double scale_factor) const;
};

struct SizeArg {
    std::variant<platform::LogicalSize, platform::PhysicalSize> value;
    platform::LogicalSize to_logical(double scale_factor) const;
};

// {"x", "y"} and {"width", "height"}, whole numbers.
nlohmann::json to_json(platform::PhysicalPosition position);
nlohmann::json to_json(platform::PhysicalSize size);

} // namespace orvane

namespace orvane::ipc {

template <>
struct FromJson<PositionArg> {
    static Result<PositionArg> read(const nlohmann::json& v);
};

template <>
struct FromJson<SizeArg> {
    static Result<SizeArg> read(const nlohmann::json& v);
};

// Every spelling of `read_color` (window_config.h): "#rgb", "#rgba", "#rrggbb",
// "#rrggbbaa", [r, g, b], [r, g, b, a] and {"red", "green", "blue", "alpha"}; the window
// entry and the commands read colours alike.
template <>
struct FromJson<platform::Rgba> {
    static Result<platform::Rgba> read(const nlohmann::json& v);
};

} // namespace orvane::ipc

#pragma once

// The JSON forms of the window commands' values: physical positions and sizes, monitors
// and themes out; "Logical"/"Physical" positions and sizes in. Pure; any thread.

#include "ipc/args.h"
#include "platform/platform.h"

#include <nlohmann/json.hpp>
#include <variant>

namespace orvane::plugins::window {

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

nlohmann::json to_json(platform::PhysicalPosition position);
nlohmann::json to_json(platform::PhysicalSize size);
nlohmann::json to_json(const platform::Display& monitor);
nlohmann::json to_json(const std::optional<platform::Display>& monitor);
nlohmann::json to_json(platform::Theme theme);

} // namespace orvane::plugins::window

namespace orvane::ipc {

template <>
struct FromJson<plugins::window::PositionArg> {
    static Result<plugins::window::PositionArg> read(const nlohmann::json& v);
};

template <>
struct FromJson<plugins::window::SizeArg> {
    static Result<plugins::window::SizeArg> read(const nlohmann::json& v);
};

} // namespace orvane::ipc

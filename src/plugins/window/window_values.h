#pragma once

// The JSON forms of the window commands' values that only windows have: monitors and
// themes. Positions, sizes and their unit-tagged arguments are shared with the web view
// commands (windowing/page_values.h). Pure; any thread.

#include "platform/platform.h"
#include "windowing/page_values.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace orvane::plugins::window {

using orvane::PositionArg;
using orvane::SizeArg;
using orvane::to_json;

nlohmann::json to_json(const platform::Display& monitor);
nlohmann::json to_json(const std::optional<platform::Display>& monitor);
nlohmann::json to_json(platform::Theme theme);

} // namespace orvane::plugins::window

/*
 * Builds the page's JSON for monitors and themes, nesting the shared forms of sizes and positions.
 */
#include "plugins/window/window_values.h"

namespace orvane::plugins::window {

namespace pf = orvane::platform;
using nlohmann::json;

json to_json(const pf::Display& monitor) {
    // An unnamed monitor keeps its "name" key, with null.
    return json{
        {"name", monitor.name ? json(*monitor.name) : json(nullptr)},
        {"size", to_json(monitor.frame.size)},
        {"position", to_json(monitor.frame.position)},
        {"workArea",
         {{"position", to_json(monitor.work_area.position)}, {"size", to_json(monitor.work_area.size)}}},
        {"scaleFactor", monitor.scale_factor},
    };
}

json to_json(const std::optional<pf::Display>& monitor) {
    return monitor ? to_json(*monitor) : json(nullptr);
}

json to_json(pf::Theme theme) {
    return theme == pf::Theme::Dark ? "dark" : "light";
}

} // namespace orvane::plugins::window

/*
 * Answers questions about a window and the displays. Most getters are rows in a table from command
 * name to a function that reads one property as JSON; monitor_from_point stands apart because it
 * has arguments to read and can fail on them. Either way the caller gets work to run later, so the
 * answer reflects the state at that moment and not at the time of the call. The list of all
 * windows needs no target and is returned directly.
 */
#include "plugins/window/window_getters.h"

#include "ipc/args.h"
#include "manager/window_manager.h"
#include "plugins/window/window_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace orvane::plugins::window {

namespace {

namespace pf = orvane::platform;
using nlohmann::json;
using Question = json (*)(const pf::Window&, const pf::Platform&);

// The lambdas capture nothing, so they convert to plain function pointers. They share one
// signature, which is why display questions are handed a window they ignore. A new getter without
// arguments needs only a row here.
const std::map<std::string_view, Question>& questions() {
    static const std::map<std::string_view, Question> kQuestions{
        {"scale_factor", [](const pf::Window& w, const pf::Platform&) { return json(w.scale_factor()); }},
        {"inner_position",
         [](const pf::Window& w, const pf::Platform&) { return to_json(w.inner_position()); }},
        {"outer_position",
         [](const pf::Window& w, const pf::Platform&) { return to_json(w.outer_position()); }},
        {"inner_size", [](const pf::Window& w, const pf::Platform&) { return to_json(w.inner_size()); }},
        {"outer_size", [](const pf::Window& w, const pf::Platform&) { return to_json(w.outer_size()); }},
        {"is_fullscreen", [](const pf::Window& w, const pf::Platform&) { return json(w.is_fullscreen()); }},
        {"is_minimized", [](const pf::Window& w, const pf::Platform&) { return json(w.is_minimized()); }},
        {"is_maximized", [](const pf::Window& w, const pf::Platform&) { return json(w.is_maximized()); }},
        {"is_focused", [](const pf::Window& w, const pf::Platform&) { return json(w.is_focused()); }},
        {"is_decorated", [](const pf::Window& w, const pf::Platform&) { return json(w.is_decorated()); }},
        {"is_resizable", [](const pf::Window& w, const pf::Platform&) { return json(w.is_resizable()); }},
        {"is_maximizable", [](const pf::Window& w, const pf::Platform&) { return json(w.is_maximizable()); }},
        {"is_minimizable", [](const pf::Window& w, const pf::Platform&) { return json(w.is_minimizable()); }},
        {"is_closable", [](const pf::Window& w, const pf::Platform&) { return json(w.is_closable()); }},
        {"is_visible", [](const pf::Window& w, const pf::Platform&) { return json(w.is_visible()); }},
        {"is_enabled", [](const pf::Window& w, const pf::Platform&) { return json(w.is_enabled()); }},
        {"is_always_on_top",
         [](const pf::Window& w, const pf::Platform&) { return json(w.is_always_on_top()); }},
        {"title", [](const pf::Window& w, const pf::Platform&) { return json(w.title()); }},
        // A window without a theme of its own follows the system's.
        {"theme",
         [](const pf::Window& w, const pf::Platform& p) {
             // Falls through three steps: the window's own theme, then the system's, then light
             // when neither is known. The system is asked only if the window has no theme.
             return to_json(w.theme().or_else([&] { return p.system_theme(); }).value_or(pf::Theme::Light));
         }},
        {"current_monitor",
         [](const pf::Window& w, const pf::Platform&) { return to_json(w.current_display()); }},
        {"primary_monitor",
         [](const pf::Window&, const pf::Platform& p) { return to_json(p.primary_display()); }},
        {"available_monitors",
         [](const pf::Window&, const pf::Platform& p) {
             // Starts as an explicit array so that having no displays answers [] and not null.
             json out = json::array();
             for (const auto& d : p.displays())
                 out.push_back(to_json(d));
             return out;
         }},
        {"cursor_position",
         [](const pf::Window&, const pf::Platform& p) { return to_json(p.cursor_position()); }},
    };
    return kQuestions;
}

// Frames have whole-pixel edges, so a point lies in one exactly when its floor does;
// points beyond the 32-bit range lie in none.
std::optional<pf::PhysicalPosition> whole_point(double x, double y) {
    // Both limits are whole numbers that a double holds exactly, so the comparisons below are not
    // blurred by rounding.
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    // Floor and a plain cast differ below zero: -0.5 floors to -1 and lies outside a display that
    // starts at 0, whereas a cast would cut it to 0 and put it inside.
    double fx = std::floor(x), fy = std::floor(y);
    // Written as a negated range test so that NaN, which fails every comparison, is turned away
    // too. It must come before the casts, because converting a double outside the target's range
    // is undefined.
    if (!(fx >= kMin && fx <= kMax && fy >= kMin && fy <= kMax))
        return std::nullopt;
    return pf::PhysicalPosition{static_cast<int32_t>(fx), static_cast<int32_t>(fy)};
}

} // namespace

json all_windows(const AppHandle& app) {
    return json(window_table(app).labels());
}

std::optional<Result<WindowWork>> getter(const ipc::Invoke& invoke) {
    if (invoke.command == "monitor_from_point") {
        // A bad coordinate returns a filled optional holding the error, so the command still
        // counts as a getter and the caller rejects it instead of trying other groups.
        auto x = ipc::arg<double>(invoke, "x");
        if (!x)
            return std::unexpected(x.error());
        auto y = ipc::arg<double>(invoke, "y");
        if (!y)
            return std::unexpected(y.error());
        auto point = whole_point(*x, *y);
        return WindowWork([point](const AppHandle& app, const std::string&, pf::Window&) -> Result<json> {
            // A point outside the 32-bit range is no error; it is answered with null.
            if (!point)
                return json(nullptr);
            // The displays are listed when the work runs, so a display added since the call is
            // taken into account.
            return to_json(pf::display_containing(app.platform().displays(), *point));
        });
    }
    auto it = questions().find(invoke.command);
    if (it == questions().end())
        return std::nullopt;
    // Copies the function pointer out of the table, so the work keeps no iterator or reference to
    // the invoke.
    return WindowWork([ask = it->second](const AppHandle& app, const std::string&,
                                         pf::Window& w) -> Result<json> { return ask(w, app.platform()); });
}

} // namespace orvane::plugins::window

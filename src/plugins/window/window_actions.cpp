/*
 * Maps action names to readers whose work changes a native window and answers null. Simple actions
 * are small functions on the window, wrapped by the plain template; centering, closing and
 * destroying have readers of their own because they also need the app handle or the label. Looking
 * up a command only builds the work, and nothing changes until the caller runs it with a window.
 */
#include "plugins/window/window_actions.h"

#include "windowing/window_creation.h"

#include <map>
#include <string_view>

namespace orvane::plugins::window {

namespace {

namespace pf = orvane::platform;
using nlohmann::json;
using Reader = Result<WindowWork> (*)(const ipc::Invoke&);

// An action without arguments beyond "label".
template <void (*Act)(pf::Window&)>
Result<WindowWork> plain(const ipc::Invoke&) {
    // The window is supplied when the work runs, so nothing is captured and no pointer to a window
    // is kept in between.
    return WindowWork([](const AppHandle&, const std::string&, pf::Window& w) -> Result<json> {
        Act(w);
        return json(nullptr);
    });
}

// The placement rule of window creation, with the window's present size: the middle of
// the display it is on, else of the primary display; without any display nothing moves.
Result<WindowWork> center(const ipc::Invoke&) {
    return WindowWork([](const AppHandle& app, const std::string&, pf::Window& w) -> Result<json> {
        auto display = w.current_display().or_else([&] { return app.platform().primary_display(); });
        if (!display)
            return json(nullptr);
        const auto& frame = display->frame;
        auto size = w.inner_size();
        // Worked out in physical pixels, with the frame's origin added so that the window lands on
        // its own display. An 800 by 600 window on a 1920 by 1080 display at 1920, 0 gets 2480,
        // 240. The cast makes the arithmetic floating, so a window wider than the display gets a
        // negative offset.
        double x = (static_cast<double>(frame.size.width) - size.width) / 2 + frame.position.x;
        double y = (static_cast<double>(frame.size.height) - size.height) / 2 + frame.position.y;
        // The setter takes logical units, hence the division: at scale 2 the point 2480, 240 is
        // passed as 1240, 120.
        w.set_outer_position({x / w.scale_factor(), y / w.scale_factor()});
        return json(nullptr);
    });
}

Result<WindowWork> close(const ipc::Invoke&) {
    return WindowWork([](const AppHandle& app, const std::string& label, pf::Window&) -> Result<json> {
        // Goes by label through the app, as does destroy, so the native window passed in is not
        // used.
        request_close(app, label);
        return json(nullptr);
    });
}

Result<WindowWork> destroy(const ipc::Invoke&) {
    return WindowWork([](const AppHandle& app, const std::string& label, pf::Window&) -> Result<json> {
        destroy_window(app, label);
        return json(nullptr);
    });
}

void maximize(pf::Window& w) {
    w.set_maximized(true);
}
void unmaximize(pf::Window& w) {
    w.set_maximized(false);
}
void toggle_maximize(pf::Window& w) {
    w.set_maximized(!w.is_maximized());
}
// The title bar's double click: a window the user may not resize keeps its size.
void internal_toggle_maximize(pf::Window& w) {
    // Both flags must be set, while the public toggle_maximize checks neither. The test also
    // blocks the way back, so a maximized window that is not resizable stays maximized.
    if (w.is_resizable() && w.is_maximizable())
        toggle_maximize(w);
}
void minimize(pf::Window& w) {
    w.set_minimized(true);
}
void unminimize(pf::Window& w) {
    w.set_minimized(false);
}
void show(pf::Window& w) {
    w.set_visible(true);
}
void hide(pf::Window& w) {
    w.set_visible(false);
}
void set_focus(pf::Window& w) {
    w.focus();
}
void start_dragging(pf::Window& w) {
    w.start_dragging();
}

const std::map<std::string_view, Reader>& readers() {
    static const std::map<std::string_view, Reader> kReaders{
        {"center", center},
        {"maximize", plain<maximize>},
        {"unmaximize", plain<unmaximize>},
        {"toggle_maximize", plain<toggle_maximize>},
        {"internal_toggle_maximize", plain<internal_toggle_maximize>},
        {"minimize", plain<minimize>},
        {"unminimize", plain<unminimize>},
        {"show", plain<show>},
        {"hide", plain<hide>},
        {"set_focus", plain<set_focus>},
        {"start_dragging", plain<start_dragging>},
        {"close", close},
        {"destroy", destroy},
    };
    return kReaders;
}

} // namespace

std::optional<Result<WindowWork>> action(const ipc::Invoke& invoke) {
    auto it = readers().find(invoke.command);
    // Empty for an unknown name, so the caller can report the command as not handled.
    if (it == readers().end())
        return std::nullopt;
    return it->second(invoke);
}

} // namespace orvane::plugins::window

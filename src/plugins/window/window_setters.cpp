#include "plugins/window/window_setters.h"

#include "app/window_config.h"
#include "ipc/args.h"
#include "plugins/window/window_setter_values.h"
#include "plugins/window/window_values.h"
#include "resources/image.h"

#include <map>
#include <string_view>
#include <type_traits>

namespace orvane::plugins::window {

namespace {

namespace pf = orvane::platform;
using nlohmann::json;
using Reader = Result<WindowWork> (*)(const ipc::Invoke&);
template <typename T>
using ValueReader = Result<T> (*)(const json&);

const Result<json> kDone = json(nullptr);

// Runs a platform setter and turns its answer into the command's.
template <auto Set, typename T>
Result<json> apply(pf::Window& w, const T& value) {
    if constexpr (std::is_void_v<decltype((w.*Set)(value))>) {
        (w.*Set)(value);
    } else {
        TRY_VOID((w.*Set)(value));
    }
    return kDone;
}

// "value" (required) read by `read`; its errors name the command and the key as
// ipc::arg's do.
template <typename T>
Result<T> value_of(const ipc::Invoke& invoke, ValueReader<T> read) {
    const json value = TRY(ipc::arg<json>(invoke, "value"));
    auto out = read(value);
    if (!out)
        return std::unexpected(ipc::invalid_args("value", invoke.command, out.error().message));
    return out;
}

// "value" read by `read`, or none when it is absent or null.
template <typename T>
Result<std::optional<T>> optional_value_of(const ipc::Invoke& invoke, ValueReader<T> read) {
    const auto value = TRY(ipc::optional_arg<json>(invoke, "value"));
    if (!value)
        return std::optional<T>();
    auto out = read(*value);
    if (!out)
        return std::unexpected(ipc::invalid_args("value", invoke.command, out.error().message));
    return std::optional<T>(std::move(*out));
}

// A setter that hands its value to the window as it was read.
template <typename T, auto Set>
Result<WindowWork> set_as_read(const ipc::Invoke& invoke) {
    auto value = TRY(ipc::arg<T>(invoke, "value"));
    return WindowWork(
        [value](const AppHandle&, const std::string&, pf::Window& w) { return apply<Set>(w, value); });
}

template <typename T, ValueReader<T> Read, auto Set>
Result<WindowWork> set_read_by(const ipc::Invoke& invoke) {
    auto value = TRY(value_of<T>(invoke, Read));
    return WindowWork(
        [value](const AppHandle&, const std::string&, pf::Window& w) { return apply<Set>(w, value); });
}

// Null (or no value) hands none to the window.
template <typename T, ValueReader<T> Read, auto Set>
Result<WindowWork> set_or_clear(const ipc::Invoke& invoke) {
    auto value = TRY(optional_value_of<T>(invoke, Read));
    return WindowWork(
        [value](const AppHandle&, const std::string&, pf::Window& w) { return apply<Set>(w, value); });
}

// An image given whole, or by id from the caller's resource table (looked up now).
Result<WindowWork> set_icon(const ipc::Invoke& invoke) {
    auto value = TRY(value_of<resources::ImageValue>(invoke, resources::read_image_value));
    auto image = TRY(resources::resolve_image(invoke, value));
    return WindowWork([image](const AppHandle&, const std::string&, pf::Window& w) {
        return apply<&pf::Window::set_icon>(w, *image);
    });
}

// For a value this desktop has no use for, once it is read and checked: answers null once
// the target is known to exist.
WindowWork nothing_to_do() {
    return [](const AppHandle&, const std::string&, pf::Window&) { return kDone; };
}

template <typename T, ValueReader<T> Read>
Result<WindowWork> accept_read_by(const ipc::Invoke& invoke) {
    TRY_VOID(value_of<T>(invoke, Read));
    return nothing_to_do();
}

template <typename T>
Result<WindowWork> accept_optional(const ipc::Invoke& invoke) {
    TRY_VOID(ipc::optional_arg<T>(invoke, "value"));
    return nothing_to_do();
}

// "value" absent or null lifts the limit.
template <void (pf::Window::*Set)(std::optional<pf::LogicalSize>)>
Result<WindowWork> set_limit(const ipc::Invoke& invoke) {
    auto value = TRY(ipc::optional_arg<SizeArg>(invoke, "value"));
    return WindowWork([value](const AppHandle&, const std::string&, pf::Window& w) -> Result<json> {
        std::optional<pf::LogicalSize> size;
        if (value)
            size = value->to_logical(w.scale_factor());
        (w.*Set)(size);
        return kDone;
    });
}

Result<WindowWork> set_size(const ipc::Invoke& invoke) {
    auto value = TRY(ipc::arg<SizeArg>(invoke, "value"));
    return WindowWork([value](const AppHandle&, const std::string&, pf::Window& w) -> Result<json> {
        w.set_inner_size(value.to_logical(w.scale_factor()));
        return kDone;
    });
}

// Physical values are divided by the scale of the window they are for, on the main thread.
template <void (pf::Window::*Set)(pf::LogicalPosition)>
Result<WindowWork> set_place(const ipc::Invoke& invoke) {
    auto value = TRY(ipc::arg<PositionArg>(invoke, "value"));
    return WindowWork([value](const AppHandle&, const std::string&, pf::Window& w) -> Result<json> {
        (w.*Set)(value.to_logical(w.scale_factor()));
        return kDone;
    });
}

Result<WindowWork> set_size_constraints(const ipc::Invoke& invoke) {
    auto value = TRY(value_of<SizeConstraintsArg>(invoke, read_size_constraints));
    return WindowWork([value](const AppHandle&, const std::string&, pf::Window& w) -> Result<json> {
        w.set_size_constraints(value.to_logical(w.scale_factor()));
        return kDone;
    });
}

// Both kinds mark the window urgent: the desktop has one way to ask for attention.
Result<WindowWork> request_user_attention(const ipc::Invoke& invoke) {
    auto kind = TRY(optional_value_of<UserAttention>(invoke, read_user_attention));
    return WindowWork([urgent = kind.has_value()](const AppHandle&, const std::string&, pf::Window& w) {
        w.set_urgent(urgent);
        return kDone;
    });
}

// Null clears the effects, as an object without any would.
Result<WindowWork> set_effects(const ipc::Invoke& invoke) {
    auto value = TRY(ipc::optional_arg<json>(invoke, "value"));
    if (value) {
        if (auto checked = check_effects(*value); !checked)
            return std::unexpected(ipc::invalid_args("value", invoke.command, checked.error().message));
    }
    return nothing_to_do();
}

const std::map<std::string_view, Reader>& readers() {
    static const std::map<std::string_view, Reader> kReaders{
        {"set_title", set_as_read<std::string, &pf::Window::set_title>},
        {"set_size", set_size},
        {"set_min_size", set_limit<&pf::Window::set_min_inner_size>},
        {"set_max_size", set_limit<&pf::Window::set_max_inner_size>},
        {"set_size_constraints", set_size_constraints},
        {"set_position", set_place<&pf::Window::set_outer_position>},
        {"set_cursor_position", set_place<&pf::Window::set_cursor_position>},
        {"set_resizable", set_as_read<bool, &pf::Window::set_resizable>},
        {"set_maximizable", set_as_read<bool, &pf::Window::set_maximizable>},
        {"set_minimizable", set_as_read<bool, &pf::Window::set_minimizable>},
        {"set_closable", set_as_read<bool, &pf::Window::set_closable>},
        {"set_decorations", set_as_read<bool, &pf::Window::set_decorations>},
        {"set_shadow", set_as_read<bool, &pf::Window::set_shadow>},
        {"set_always_on_top", set_as_read<bool, &pf::Window::set_always_on_top>},
        {"set_always_on_bottom", set_as_read<bool, &pf::Window::set_always_on_bottom>},
        {"set_content_protected", set_as_read<bool, &pf::Window::set_content_protected>},
        {"set_fullscreen", set_as_read<bool, &pf::Window::set_fullscreen>},
        // No desktop here has a fullscreen without a new space: the ordinary one it is.
        {"set_simple_fullscreen", set_as_read<bool, &pf::Window::set_fullscreen>},
        {"set_focusable", set_as_read<bool, &pf::Window::set_focusable>},
        {"set_skip_taskbar", set_as_read<bool, &pf::Window::set_skip_taskbar>},
        {"set_cursor_grab", set_as_read<bool, &pf::Window::set_cursor_grab>},
        {"set_cursor_visible", set_as_read<bool, &pf::Window::set_cursor_visible>},
        {"set_ignore_cursor_events", set_as_read<bool, &pf::Window::set_ignore_cursor_events>},
        {"set_visible_on_all_workspaces", set_as_read<bool, &pf::Window::set_visible_on_all_workspaces>},
        {"set_enabled", set_as_read<bool, &pf::Window::set_enabled>},
        {"set_title_bar_style",
         set_read_by<pf::TitleBarStyle, read_title_bar_style, &pf::Window::set_title_bar_style>},
        {"set_theme", set_or_clear<pf::Theme, orvane::read_theme, &pf::Window::set_theme>},
        {"set_background_color", set_or_clear<pf::Rgba, read_colour, &pf::Window::set_background_color>},
        {"set_cursor_icon", set_read_by<pf::CursorIcon, read_cursor_icon, &pf::Window::set_cursor_icon>},
        {"set_icon", set_icon},
        {"start_resize_dragging",
         set_read_by<pf::ResizeDirection, read_resize_direction, &pf::Window::start_resize_dragging>},
        {"request_user_attention", request_user_attention},
        // Nothing on this desktop shows these: read, checked, answered null.
        {"set_effects", set_effects},
        {"set_progress_bar", accept_read_by<ProgressBarState, read_progress_bar>},
        {"set_badge_count", accept_optional<int64_t>},
        {"set_badge_label", accept_optional<std::string>},
    };
    return kReaders;
}

} // namespace

std::optional<Result<WindowWork>> setter(const ipc::Invoke& invoke) {
    auto it = readers().find(invoke.command);
    if (it == readers().end())
        return std::nullopt;
    return it->second(invoke);
}

} // namespace orvane::plugins::window

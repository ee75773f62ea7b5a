/*
 * Creates a window with its first web view and carries native window events to the application
 * until the window is gone. Creation checks the label, picks a display, derives the attributes,
 * makes both native objects and only then registers and announces them. Closing runs in steps
 * through the main loop: a close request that no listener prevents posts the destruction, and the
 * native Destroyed event posts the cleanup of the tables, which requests exit after the last
 * window.
 */
#include "windowing/window_creation.h"

#include "app/app_state.h"
#include "ipc/page_scripts.h"
#include "manager/window_manager.h"
#include "windowing/page_values.h"
#include "windowing/webview_setup.h"

#include <algorithm>
#include <cmath>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace orvane {

using nlohmann::json;
namespace pf = platform;

namespace {

constexpr const char* kRuntimeMissing = "Could not find the webview runtime, make sure it is installed";

// Letters and digits of any script pass, not only ASCII ones: "é" is allowed, a space or a dot is
// not.
bool label_char_allowed(UChar32 c) {
    return u_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
}

void emit(AppState& state, const std::string& window, const std::string& event, const json& payload) {
    if (state.emit_window_event)
        state.emit_window_event(window, event, payload);
}

// The window's built-in event for a native happening, if it has one.
void emit_for_window_event(AppState& state, const std::string& label, const pf::WindowEvent& event) {
    // Alternatives without a branch emit nothing. Close requests and destruction do not get this
    // far, since the caller returns before for both.
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, pf::window_event::Resized>)
                emit(state, label, "vossa://resize", to_json(e.size));
            else if constexpr (std::is_same_v<E, pf::window_event::Moved>)
                emit(state, label, "vossa://move", to_json(e.position));
            else if constexpr (std::is_same_v<E, pf::window_event::Focused>)
                emit(state, label, e.focused ? "vossa://focus" : "vossa://blur", nullptr);
            else if constexpr (std::is_same_v<E, pf::window_event::ScaleFactorChanged>)
                emit(state, label, "vossa://scale-change",
                     {{"scaleFactor", e.scale_factor}, {"size", to_json(e.inner_size)}});
            else if constexpr (std::is_same_v<E, pf::window_event::ThemeChanged>)
                emit(state, label, "vossa://theme-changed", e.theme == pf::Theme::Dark ? "dark" : "light");
        },
        event);
}

// Everything after the native window is gone, in the loop's order: the tables, the
// page's destroyed event, the last-window exit request, and only then the run event.
void finish_destroy(const AppHandle& app, const std::string& label, const pf::WindowEvent& event) {
    auto& state = app.internals();
    // Removing the record doubles as the guard: a second call for the same label finds none and
    // returns, so the events below go out once for each registered window.
    auto record = window_table(app).remove(label);
    if (!record)
        return;
    // The record lists the web views the window holds now, which may include ones added later
    // under other labels.
    for (const auto& webview : record->webviews)
        webview_table(app).remove(webview);
    // The list is taken out before the record is released, because the run event at the end still
    // needs it.
    std::vector<std::string> webviews = std::move(record->webviews);
    record.reset();
    emit(state, label, "vossa://destroyed", nullptr);
    // Tested after the removal above, so the last window finds the table empty.
    if (window_table(app).empty())
        state.exit_requested(app, std::nullopt);
    state.deliver(app, run_event::WindowEvent{label, event, std::move(webviews)});
}

void on_window_event(const std::weak_ptr<AppState>& weak, const std::string& label,
                     const pf::WindowEvent& event) {
    auto state = weak.lock();
    if (!state)
        return;
    AppHandle app(state);
    if (std::holds_alternative<pf::window_event::Destroyed>(event)) {
        // Posted, because the cleanup releases the native window and must not do so while that
        // window is still running this callback. The state is locked again when the task runs, as
        // the application may have ended by then.
        app.post_to_main([weak, label, event] {
            if (auto s = weak.lock())
                finish_destroy(AppHandle(s), label, event);
        });
        return;
    }
    // The run event goes out first, for a close request too, before the listener has decided
    // whether to prevent it.
    state->deliver(app, run_event::WindowEvent{label, event, {}});
    if (std::holds_alternative<pf::window_event::CloseRequested>(event)) {
        // Without a listener nothing prevents the close, and the window is destroyed.
        bool prevented = state->close_requested_listener && state->close_requested_listener(label);
        if (!prevented) {
            // Destroy from the loop, not from inside the native object's own callback.
            app.post_to_main([weak, label] {
                if (auto s = weak.lock())
                    destroy_window(AppHandle(s), label);
            });
        }
        return;
    }
    emit_for_window_event(*state, label, event);
}

} // namespace

Result<void> check_label(std::string_view label) {
    int32_t i = 0;
    auto length = static_cast<int32_t>(label.size());
    while (i < length) {
        UChar32 c;
        // Advances i past one whole code point, so "é" moves it by two bytes. Malformed UTF-8
        // gives a negative value, which the next test refuses before the character is classified.
        U8_NEXT(label.data(), i, length, c);
        if (c < 0 || !label_char_allowed(c))
            return make_error(
                "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.");
    }
    return {};
}

std::optional<pf::Display> choose_display(const std::vector<pf::Display>& displays,
                                          std::optional<pf::Display> primary,
                                          std::optional<pf::LogicalPosition> position) {
    // The position is logical but display frames are physical, so it is converted with the scale
    // of each display in turn: x 1000 is tested as 2000 on a display of scale 2 and as 1000 on one
    // of scale 1. The first frame that contains the point wins. With no match the primary display
    // is used, which may itself be none.
    if (position) {
        for (const auto& d : displays) {
            double s = d.scale_factor;
            // Rounding down matters left of or above the origin: -0.5 becomes -1, while a bare
            // cast would give 0 and could pick the neighbouring display.
            pf::PhysicalPosition p{static_cast<int32_t>(std::floor(position->x * s)),
                                   static_cast<int32_t>(std::floor(position->y * s))};
            if (d.frame.contains(p))
                return d;
        }
    }
    return primary;
}

pf::WindowAttributes window_attributes(const WindowConfig& c, const std::optional<pf::Display>& display) {
    pf::WindowAttributes a;
    a.title = c.title;
    a.inner_size = {c.width, c.height};
    // One given bound is enough to set the size; the missing one becomes 0 for a minimum, or 1e9
    // for a maximum, which in practice is no limit.
    if (c.min_width || c.min_height)
        a.min_inner_size = pf::LogicalSize{c.min_width.value_or(0), c.min_height.value_or(0)};
    if (c.max_width || c.max_height)
        a.max_inner_size = pf::LogicalSize{c.max_width.value_or(1e9), c.max_height.value_or(1e9)};
    // Both coordinates are needed; one alone is ignored.
    if (c.x && c.y)
        a.position = pf::LogicalPosition{*c.x, *c.y};
    a.resizable = c.resizable;
    a.maximizable = c.maximizable;
    a.minimizable = c.minimizable;
    a.closable = c.closable;
    a.fullscreen = c.fullscreen;
    a.focused = c.focus;
    a.focusable = c.focusable;
    a.visible = c.visible;
    a.decorations = c.decorations;
    a.maximized = c.maximized;
    a.always_on_bottom = c.always_on_bottom;
    a.always_on_top = c.always_on_top;
    a.visible_on_all_workspaces = c.visible_on_all_workspaces;
    a.content_protected = c.content_protected;
    a.skip_taskbar = c.skip_taskbar;
    a.shadow = c.shadow;
    a.transparent = c.transparent;
    a.theme = c.theme;
    a.background_color = c.background_color;
    a.title_bar_style = c.title_bar_style;
    a.hidden_title = c.hidden_title;
    a.traffic_light_position = c.traffic_light_position;
    a.tabbing_identifier = c.tabbing_identifier;
    a.parent_label = c.parent;

    // Limiting and centring need the display's size and scale, so without a display the entry's
    // own size and position stand.
    if (!display)
        return a;
    double scale = display->scale_factor;
    if (c.prevent_overflow) {
        // The setting is a flag or a margin: true limits with the default margin, false switches
        // the limit off, and a margin object switches it on with its own values.
        OverflowMargin margin;
        bool enabled = true;
        if (auto* flag = std::get_if<bool>(&*c.prevent_overflow))
            enabled = *flag;
        else
            margin = std::get<OverflowMargin>(*c.prevent_overflow);
        // A display that does not know its size yet (a Wayland output before its first
        // description) bounds nothing.
        if (enabled && display->work_area.size.width > 0 && display->work_area.size.height > 0) {
            // The margin is taken off before dividing by the scale, so it counts in physical
            // pixels. A work area 1920 wide with margin 20 at scale 2 allows (1920 - 20) / 2 = 950
            // logical pixels, and an entry asking for 1200 gets 950.
            double max_w = (static_cast<double>(display->work_area.size.width) - margin.width) / scale;
            double max_h = (static_cast<double>(display->work_area.size.height) - margin.height) / scale;
            // The outer maximum keeps the size at 0 or more when the margin exceeds the work area.
            a.inner_size.width = std::max(0.0, std::min(a.inner_size.width, max_w));
            a.inner_size.height = std::max(0.0, std::min(a.inner_size.height, max_h));
        }
    }
    // Runs after the limit, so the reduced size is what gets centred, and it replaces a position
    // set from x and y. On a frame 1920 wide at x 0 with scale 1.5, a window of 800 takes 1200
    // physical pixels, starts at (1920 - 1200) / 2 = 360 and is placed at logical 240.
    if (c.center) {
        double window_w = a.inner_size.width * scale;
        double window_h = a.inner_size.height * scale;
        double x =
            (static_cast<double>(display->frame.size.width) - window_w) / 2 + display->frame.position.x;
        double y =
            (static_cast<double>(display->frame.size.height) - window_h) / 2 + display->frame.position.y;
        a.position = pf::LogicalPosition{x / scale, y / scale};
    }
    return a;
}

Result<void> create_window(const AppHandle& app, const WindowConfig& config) {
    auto& state = app.internals();
    TRY_VOID(check_label(config.label));
    if (window_table(app).contains(config.label))
        return make_error("a window with label `" + config.label + "` already exists");
    // The first web view takes the window's label, so the label must be free in both tables.
    if (webview_table(app).contains(config.label))
        return make_error("a webview with label `" + config.label + "` already exists");

    auto& platform = state.platform;
    auto display = choose_display(
        platform.displays(), platform.primary_display(),
        config.x && config.y ? std::optional(pf::LogicalPosition{*config.x, *config.y}) : std::nullopt);
    auto attributes = window_attributes(config, display);
    // The window goes on screen once its page is on its way: shown first, its first
    // layout and mapping would hold the page request back by that long.
    const bool show = attributes.visible;
    attributes.visible = false;

    // The URL and the page scripts can fail, so they are settled before any native object exists.
    std::string url = TRY(webview_url(state, config));
    auto webview_attrs = TRY(webview_attributes(state, config, config.label, std::move(url)));

    std::weak_ptr<AppState> weak = state.weak_from_this();
    pf::WindowHandlers window_handlers;
    // Captures a copy of the label, since the entry is only borrowed for this call while the
    // handler lives on with the window.
    window_handlers.on_event = [weak, label = config.label](const pf::WindowEvent& e) {
        on_window_event(weak, label, e);
    };
    platform.prepare_webview(webview_attrs);
    auto window = TRY(platform.create_window(attributes, std::move(window_handlers)));
    // An error return from here on releases the local native window, and the tables have not been
    // touched yet.
    if (state.webview_runtime_missing)
        return make_error(kRuntimeMissing);
    auto webview = TRY(platform.create_webview(*window, webview_attrs, webview_handlers(app, config.label)));
    if (show)
        window->reveal(attributes.focused);

    // Both records go in before any plugin is called, so a plugin can look up the window and its
    // web view from either hook.
    auto window_record = std::make_unique<WindowRecord>();
    window_record->label = config.label;
    window_record->native = std::move(window);
    window_record->webviews.push_back(config.label);
    window_table(app).insert(std::move(window_record));
    auto webview_record = std::make_unique<WebviewRecord>();
    webview_record->label = config.label;
    webview_record->window_label = config.label;
    webview_record->native = std::move(webview);
    webview_table(app).insert(std::move(webview_record));

    WindowRef window_ref{app, config.label};
    WebviewRef webview_ref{app, config.label, config.label};
    // One snapshot serves both loops: the plugins told of the window are the same ones told of the
    // web view, and all hear of the window first.
    auto plugins = state.plugins.snapshot();
    for (const auto& plugin : plugins)
        plugin->window_created(window_ref);
    for (const auto& plugin : plugins)
        plugin->webview_created(webview_ref);
    emit(state, config.label, "vossa://window-created", {{"label", config.label}});
    emit(state, config.label, "vossa://webview-created", {{"label", config.label}});
    return {};
}

void request_close(const AppHandle& app, std::string_view label) {
    if (auto* window = window_table(app).native(label))
        window->request_close();
}

// Leaves the tables alone; they are cleaned up when the Destroyed event arrives. An unknown label
// is ignored, so a posted destroy that runs after the window has gone does nothing.
void destroy_window(const AppHandle& app, std::string_view label) {
    if (auto* window = window_table(app).native(label))
        window->destroy();
}

} // namespace orvane

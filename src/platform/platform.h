#pragma once

// The only door from the shell to the desktop: the event loop, displays, windows and
// web views. The core (app, managers, bridge, plugins) talks to the desktop through
// these interfaces alone; a backend (GTK + WebKitGTK, headless, or a Cocoa one)
// implements them. Native happenings come back through the handler structs the core
// fills in before it creates a native object.
//
// Threads: `Platform::post` and `Platform::is_main_thread` are thread-safe; everything
// else, and every handler call, happens on the main thread. Scheme responders may be
// called from any thread, once. The desktop services (notifications, launching, the
// file manager) are thread-safe objects of their own, reached from the main thread.

#include "platform/file_manager.h"
#include "platform/launcher.h"
#include "platform/notification_center.h"
#include "platform/privileged_runner.h"
#include "platform/single_instance.h"
#include "support/error.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orvane::platform {

// ---- geometry ----------------------------------------------------------------------

struct PhysicalPosition {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
    bool operator==(const LogicalPosition&) const = default;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};

struct PhysicalRect {
    PhysicalPosition position;
    PhysicalSize size;
    bool contains(PhysicalPosition p) const {
        return p.x >= position.x && p.y >= position.y &&
               p.x < position.x + static_cast<int64_t>(size.width) &&
               p.y < position.y + static_cast<int64_t>(size.height);
    }
    bool operator==(const PhysicalRect&) const = default;
};

// A display (monitor). Frame and work area are in physical pixels of the desktop's
// global coordinate space.
struct Display {
    std::optional<std::string> name;
    PhysicalRect frame;
    PhysicalRect work_area;
    double scale_factor = 1.0;
    bool operator==(const Display&) const = default;
};

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };

struct Rgba {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const Rgba&) const = default;
};

// ---- windows -----------------------------------------------------------------------

// Limits of a window's client area in logical pixels, each edge on its own; none lifts it.
struct SizeConstraints {
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    bool operator==(const SizeConstraints&) const = default;
};

// RGBA pixels, 4 bytes per pixel, row by row.
struct RgbaImage {
    std::vector<uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
    // Whether there are pixels at all and `rgba` holds every one of them.
    bool complete() const { return width > 0 && height > 0 && rgba.size() / 4 / width >= height; }
};

// ---- menus -------------------------------------------------------------------------

// Modifier keys of a menu accelerator. `Primary` is the desktop's command key (Ctrl on
// Linux, Command on macOS).
namespace modifier {
inline constexpr uint32_t Shift = 1;
inline constexpr uint32_t Control = 2;
inline constexpr uint32_t Alt = 4;
inline constexpr uint32_t Super = 8;
inline constexpr uint32_t Primary = 16;
} // namespace modifier

// A key combination that activates a menu item. `key` is an upper-case letter, a digit,
// "F1" to "F24", one punctuation character, or one of "Space", "Enter", "Tab",
// "Backspace", "Delete", "Escape", "Insert", "Home", "End", "PageUp", "PageDown", "Up",
// "Down", "Left", "Right".
struct Accelerator {
    uint32_t modifiers = 0;
    std::string key;
    bool operator==(const Accelerator&) const = default;
};

enum class MenuEntryKind { Item, Check, Separator, Submenu };

// What the standard About panel shows; empty fields are left out.
struct AboutPanel {
    std::string name;
    std::string version;
    std::string short_version;
    std::vector<std::string> authors;
    std::string comments;
    std::string copyright;
    std::string license;
    std::string website;
    std::string website_label;
    std::string credits;
    std::optional<RgbaImage> icon;
};

// One entry of a menu as it is to be drawn. The core keeps menus as its own objects
// (an item may sit in several menus at once) and hands the backend what to show.
struct MenuEntry {
    MenuEntryKind kind = MenuEntryKind::Item;
    std::string id;   // reported when the entry is activated
    std::string text; // shown as it is (no access-key marks)
    bool enabled = true;
    bool checked = false;
    std::optional<Accelerator> accelerator;
    std::optional<RgbaImage> icon;
    // A desktop icon by name, used when there are no pixels.
    std::optional<std::string> icon_name;
    std::vector<MenuEntry> children; // for submenus
};

// The id of an activated entry, main thread. Called after the native menu has closed,
// so the callee may replace the menu.
using MenuActivated = std::function<void(const std::string& id)>;

// Editing actions of a web view's page, as its engine runs them for the focused element.
enum class EditingCommand { Undo, Redo, Cut, Copy, Paste, SelectAll };

// The edge or corner a resize drag moves.
enum class ResizeDirection { East, North, NorthEast, NorthWest, South, SouthEast, SouthWest, West };

// The pointer's shape over a window, by what it says (the backend picks its desktop's
// cursor for each).
enum class CursorIcon {
    Default,
    Crosshair,
    Hand,
    Arrow,
    Move,
    Text,
    Wait,
    Help,
    Progress,
    NotAllowed,
    ContextMenu,
    Cell,
    VerticalText,
    Alias,
    Copy,
    NoDrop,
    Grab,
    Grabbing,
    AllScroll,
    ZoomIn,
    ZoomOut,
    EResize,
    NResize,
    NeResize,
    NwResize,
    SResize,
    SeResize,
    SwResize,
    WResize,
    EwResize,
    NsResize,
    NeswResize,
    NwseResize,
    ColResize,
    RowResize,
};

// What a native window is created with. Sizes and positions are logical pixels; the
// backend converts with the scale factor of the display the window lands on.
struct WindowAttributes {
    std::string title = "Vossa App";
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalSize> max_inner_size;
    std::optional<LogicalPosition> position;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool focused = true;
    bool focusable = true;
    bool visible = true;
    bool decorations = true;
    bool maximized = false;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool shadow = true;
    bool transparent = false;
    std::optional<Theme> theme;
    std::optional<Rgba> background_color;
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    bool hidden_title = false;
    std::optional<LogicalPosition> traffic_light_position;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> parent_label;
};

namespace window_event {
struct Resized {
    PhysicalSize size;
};
struct Moved {
    PhysicalPosition position;
};
struct CloseRequested {};
struct Destroyed {};
struct Focused {
    bool focused = false;
};
struct ScaleFactorChanged {
    double scale_factor = 1.0;
    PhysicalSize inner_size;
};
struct ThemeChanged {
    Theme theme = Theme::Light;
};
} // namespace window_event

using WindowEvent = std::variant<window_event::Resized, window_event::Moved, window_event::CloseRequested,
                                 window_event::Destroyed, window_event::Focused,
                                 window_event::ScaleFactorChanged, window_event::ThemeChanged>;

struct WindowHandlers {
    // Every native happening of the window, main thread. A close request does not close
    // the window by itself: the core decides and calls `Window::destroy`.
    std::function<void(const WindowEvent&)> on_event;
};

// A native window. Main thread only. Destroying the object destroys the native window
// (without a close request and without a Destroyed event).
class Window {
  public:
    virtual ~Window() = default;

    virtual uint64_t id() const = 0;

    virtual std::string title() const = 0;
    virtual void set_title(const std::string& title) = 0;

    virtual double scale_factor() const = 0;
    virtual PhysicalPosition inner_position() const = 0;
    virtual PhysicalPosition outer_position() const = 0;
    virtual PhysicalSize inner_size() const = 0;
    virtual PhysicalSize outer_size() const = 0;
    virtual void set_inner_size(LogicalSize size) = 0;
    virtual void set_outer_position(LogicalPosition position) = 0;
    virtual void set_min_inner_size(std::optional<LogicalSize> size) = 0;
    virtual void set_max_inner_size(std::optional<LogicalSize> size) = 0;
    // Replaces both limits, edge by edge.
    virtual void set_size_constraints(const SizeConstraints& constraints) = 0;

    virtual bool is_visible() const = 0;
    virtual void set_visible(bool visible) = 0;
    // Puts a window created hidden on screen as creating it visible would have: with the
    // input focus when `focused`, and no focus event beyond what the desktop reports.
    virtual void reveal(bool focused) = 0;
    virtual bool is_focused() const = 0;
    virtual void focus() = 0;
    virtual bool is_maximized() const = 0;
    virtual void set_maximized(bool maximized) = 0;
    virtual bool is_minimized() const = 0;
    virtual void set_minimized(bool minimized) = 0;
    virtual bool is_fullscreen() const = 0;
    virtual void set_fullscreen(bool fullscreen) = 0;
    virtual bool is_resizable() const = 0;
    virtual void set_resizable(bool resizable) = 0;
    virtual bool is_decorated() const = 0;
    virtual void set_decorations(bool decorations) = 0;
    // The window buttons and the window manager's actions for them.
    virtual bool is_maximizable() const = 0;
    virtual void set_maximizable(bool maximizable) = 0;
    virtual bool is_minimizable() const = 0;
    virtual void set_minimizable(bool minimizable) = 0;
    virtual bool is_closable() const = 0;
    virtual void set_closable(bool closable) = 0;
    virtual bool is_always_on_top() const = 0;
    virtual void set_always_on_top(bool on_top) = 0;
    virtual void set_always_on_bottom(bool on_bottom) = 0;
    // Left out of the taskbar and the workspace switcher.
    virtual void set_skip_taskbar(bool skip) = 0;
    // A window that is not focusable never takes the keyboard, not even when shown.
    virtual void set_focusable(bool focusable) = 0;
    virtual void set_visible_on_all_workspaces(bool visible) = 0;
    // Kept even where the desktop cannot act on them (a backend says which it honours).
    virtual void set_shadow(bool shadow) = 0;
    virtual void set_content_protected(bool protect) = 0;
    virtual void set_title_bar_style(TitleBarStyle style) = 0;
    // None follows the system's theme again.
    virtual void set_theme(std::optional<Theme> theme) = 0;
    // None gives the window the theme's background again.
    virtual void set_background_color(std::optional<Rgba> colour) = 0;
    // Fails when the image has no pixels or fewer bytes than its size needs.
    virtual Result<void> set_icon(const RgbaImage& icon) = 0;
    // Asks the desktop to draw the user's attention to the window (the taskbar's urgency
    // mark), or stops asking.
    virtual void set_urgent(bool urgent) = 0;
    // A disabled window stays on screen but takes no keyboard or pointer input.
    virtual bool is_enabled() const = 0;
    virtual void set_enabled(bool enabled) = 0;
    virtual std::optional<Theme> theme() const = 0;

    // The display the window is on (by its centre), if any.
    virtual std::optional<Display> current_display() const = 0;

    // Lets the user move the window with the pointer, from where the pointer is now, as
    // if the title bar had been pressed. Does nothing when no pointer is there.
    virtual void start_dragging() = 0;
    // As `start_dragging`, resizing by the edge or corner `direction`.
    virtual void start_resize_dragging(ResizeDirection direction) = 0;

    // The pointer over the window.
    virtual void set_cursor_icon(CursorIcon icon) = 0;
    virtual void set_cursor_visible(bool visible) = 0;
    // Keeps every pointer event for this window until released; fails when the desktop
    // refuses (a hidden window, another grab).
    virtual Result<void> set_cursor_grab(bool grab) = 0;
    // Moves the pointer to `position` relative to the client area's top left corner.
    virtual void set_cursor_position(LogicalPosition position) = 0;
    // Lets pointer events pass through the window to whatever lies below it.
    virtual void set_ignore_cursor_events(bool ignore) = 0;

    // Shows `submenus` as the window's menu bar above its content, with their
    // accelerators bound to the window; none removes the bar. Replaces the previous bar.
    virtual void set_menu_bar(std::optional<std::vector<MenuEntry>> submenus, MenuActivated on_activate) = 0;
    // Shows `entries` as a context menu at `position` in the content area, or at the
    // pointer when none. Closes any popup shown before.
    virtual void popup_menu(std::vector<MenuEntry> entries, std::optional<LogicalPosition> position,
                            MenuActivated on_activate) = 0;
    // Takes the popup menu and the menu bar's open menu off the screen.
    virtual void close_menus() = 0;
    // Shows the application's About panel over this window (one at a time: a second
    // request brings the open one forward with the new contents).
    virtual void show_about_panel(const AboutPanel& about) = 0;

    // Asks the window to close as if its close button were pressed: the backend raises
    // CloseRequested and nothing else.
    virtual void request_close() = 0;
    // Releases the native window now; raises Destroyed once it is gone.
    virtual void destroy() = 0;
};

// ---- web views ---------------------------------------------------------------------

struct Header {
    std::string name;
    std::string value;
    bool operator==(const Header&) const = default;
};

// A request the page made to one of the web view's custom schemes.
struct SchemeRequest {
    std::string scheme;
    std::string method;
    std::string url;
    std::vector<Header> headers;
    std::string body; // raw bytes

    // Case-insensitive header lookup.
    std::optional<std::string> header(std::string_view name) const;
};

// The value of the first header named `name`, compared without regard to case.
std::optional<std::string> find_header(const std::vector<Header>& headers, std::string_view name);

struct SchemeResponse {
    uint16_t status = 200;
    std::vector<Header> headers;
    std::string body; // raw bytes
};

// Answers one scheme request. Thread-safe; call exactly once (later calls are ignored;
// dropping it unanswered answers the request with an error).
using SchemeResponder = std::function<void(SchemeResponse)>;

struct UserScript {
    std::string source;
    bool main_frame_only = true;
};

// Committed: the new document replaced the one before (its response is in); what the
// old document made dies at this moment.
enum class PageLoadState { Started, Committed, Finished };

namespace drag_event {
struct Enter {
    std::vector<std::string> paths;
    PhysicalPosition position;
};
struct Over {
    PhysicalPosition position;
};
struct Drop {
    std::vector<std::string> paths;
    PhysicalPosition position;
};
struct Leave {};
} // namespace drag_event
using DragDropEvent = std::variant<drag_event::Enter, drag_event::Over, drag_event::Drop, drag_event::Leave>;

// Names a persistent web data store (cookies, caches, storage) of its own.
using DataStoreId = std::array<uint8_t, 16>;

enum class BackgroundThrottling { Disabled, Suspend, Throttle };
// Where a web view sits in its window's content area, in logical pixels from the area's
// top left corner.
struct WebViewBounds {
    LogicalPosition position;
    LogicalSize size;
    bool operator==(const WebViewBounds&) const = default;
};

struct WebViewAttributes {
    std::string url;
    // None fills the window's content area.
    std::optional<WebViewBounds> bounds;
    // Follows the content area's size: position and size keep their proportion to it.
    bool auto_resize = true;
    std::vector<UserScript> user_scripts;    // injected at document start, in order
    std::vector<std::string> custom_schemes; // in registration order
    bool script_message_handler = true;      // `window.webkit.messageHandlers.ipc`
    bool drag_drop = true;
    std::optional<std::string> user_agent;
    bool incognito = false;
    std::optional<std::string> data_directory;
    bool transparent = false;
    std::optional<Rgba> background_color;
    bool focus = true;
    bool accept_first_mouse = false;
    bool javascript_disabled = false;
    std::optional<std::string> proxy_url;
    // Takes precedence over `data_directory`; ignored when incognito.
    std::optional<DataStoreId> data_store_identifier;
    bool link_preview = true;
    std::optional<BackgroundThrottling> background_throttling;
    std::optional<std::string> additional_browser_args;
};

struct WebViewHandlers {
    // A request to a custom scheme; answer through the responder, now or later.
    std::function<void(SchemeRequest, SchemeResponder)> on_scheme_request;
    // `window.webkit.messageHandlers.ipc.postMessage(body)` from the main frame or any
    // frame; `origin_url` is the URL of the frame that sent it.
    std::function<void(std::string body, std::string origin_url)> on_script_message;
    // Every navigation of any frame; false cancels it.
    std::function<bool(const std::string& url)> on_navigation;
    std::function<void(PageLoadState, const std::string& url)> on_page_load;
    // The page asks for the camera or the microphone; true allows. `page_url` is the URL of
    // the document committed in the top frame (the engine does not say which frame asked;
    // it refuses frames of other origins that the top document did not delegate to).
    // Unset: refused.
    std::function<bool(const std::string& page_url)> on_user_media;
    // Drag and drop of files; true means the shell handled it (the page never sees the
    // files).
    std::function<bool(const DragDropEvent&)> on_drag_drop;
};

// A web view inside a window's content area; a window may hold several. Main thread only.
// Destroying the object removes the web view from its window.
class WebView {
  public:
    virtual ~WebView() = default;

    virtual std::string url() const = 0;
    virtual void load_url(const std::string& url) = 0;
    virtual void reload() = 0;
    // Runs `script` in the main frame; results are not reported.
    virtual void evaluate_script(const std::string& script) = 0;
    // As `evaluate_script`, in order with every script given either way, for many small
    // scripts in a row (call answers): while the engine is busy with those given here,
    // the ones that follow may reach it together as one script, each in its own `try`, so
    // one that throws stops no other. Each must parse on its own and declare nothing.
    virtual void queue_script(const std::string& script) { evaluate_script(script); }
    virtual void focus() = 0;
    // 1 is 100 %; the caller passes a finite factor above 0.
    virtual void set_zoom(double factor) = 0;

    // Where the web view is now: its position in the window's content area and its size,
    // physical pixels (what is laid out, or would be once the window is shown).
    virtual PhysicalRect bounds() const = 0;
    // Move or resize inside the content area. An auto-resizing web view keeps the new
    // place's proportion to the area from then on.
    virtual void set_position(LogicalPosition position) = 0;
    virtual void set_size(LogicalSize size) = 0;
    // On: the web view follows the content area's size from where it is now.
    virtual void set_auto_resize(bool auto_resize) = 0;

    virtual bool is_visible() const = 0;
    virtual void set_visible(bool visible) = 0;
    // What is drawn behind the page; none is the engine's default (opaque white, or
    // transparent for a web view made transparent).
    virtual void set_background_color(std::optional<Rgba> colour) = 0;
    // Deletes every kind of website data (cookies, caches, storage) of the web view's
    // data store; `done` runs on the main thread when finished, with the engine's error
    // if it failed. `done` may run before the call returns.
    virtual void clear_browsing_data(std::function<void(Result<void>)> done) = 0;
    // Opens the desktop's print dialog for the page and returns at once; what the user
    // chooses there is printed later.
    virtual void print() = 0;
    // Moves the web view, with its page and place, into `window`'s content area.
    virtual Result<void> reparent(Window& window) = 0;
    // Runs an editing action on the page's focused element or selection.
    virtual void execute_editing_command(EditingCommand command) = 0;
};

// ---- the loop and the window system ------------------------------------------------

using Task = std::function<void()>;

struct LoopHandlers {
    // The loop's first iteration.
    std::function<void()> on_ready;
    // URLs the desktop asked the application to open, as it gave them (see
    // SingleInstance), one batch per call.
    std::function<void(std::vector<std::string>)> on_open_urls;
    // A later launch of the program asked for the running one (see SingleInstance), after
    // the URLs it handed over, if any.
    std::function<void()> on_activate;
};

class Platform {
  public:
    virtual ~Platform() = default;

    // Thread-safe. Runs `task` on the main thread, in posting order. A task that never
    // runs (the loop ended) is destroyed without running.
    virtual void post(Task task) = 0;
    // Thread-safe.
    virtual bool is_main_thread() const = 0;

    // Main thread. Runs the loop until `exit` is called; returns its code.
    virtual int run(LoopHandlers handlers) = 0;
    // Main thread. Ends the loop after the current task with `code`.
    virtual void exit(int code) = 0;

    virtual std::vector<Display> displays() const = 0;
    virtual std::optional<Display> primary_display() const = 0;
    virtual PhysicalPosition cursor_position() const = 0;
    virtual std::optional<Theme> system_theme() const = 0;

    // The installed web engine's version, or an error when it cannot be found.
    virtual Result<std::string> web_engine_version() const = 0;

    // The persistent data stores made for data store identifiers, in no special order.
    virtual std::vector<DataStoreId> data_store_identifiers() const = 0;
    // Deletes the data store `id`; fails while a web view uses it. A store that does not
    // exist is already removed.
    virtual Result<void> remove_data_store(const DataStoreId& id) = 0;

    // Starts what a web view with `attributes` will need before it exists (the web
    // engine's processes), so that they start while its window is built. Optional.
    virtual void prepare_webview(const WebViewAttributes& attributes) { (void)attributes; }

    virtual Result<std::unique_ptr<Window>> create_window(const WindowAttributes& attributes,
                                                          WindowHandlers handlers) = 0;
    // Creates a web view in `window` at `attributes.bounds` (filling its content area when
    // none) and starts loading `attributes.url`.
    virtual Result<std::unique_ptr<WebView>>
    create_webview(Window& window, const WebViewAttributes& attributes, WebViewHandlers handlers) = 0;

    // The desktop services. Each lives as long as the platform; the objects themselves
    // are thread-safe (see their headers), so a command may take one here and use it on
    // a worker thread.
    virtual NotificationCenter& notification_center() = 0;
    virtual Launcher& launcher() = 0;
    virtual FileManager& file_manager() = 0;
    virtual SingleInstance& single_instance() = 0;
    // Main thread. What runs the updater's privileged replacement script.
    virtual PrivilegedRunner& privileged_runner() = 0;
};

// The display containing `point`, else none.
std::optional<Display> display_containing(const std::vector<Display>& displays, PhysicalPosition point);

} // namespace orvane::platform

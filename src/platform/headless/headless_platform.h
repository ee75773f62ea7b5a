#pragma once

// An in-memory desktop for tests and for hosts without a display: simulated displays,
// windows and web views whose state can be read back, and a task queue drained by the
// loop (or by the test through `run_until`). Nothing is drawn.
//
// Threads: `post` and `is_main_thread` are thread-safe; the rest is main thread only,
// where "main thread" is the thread that created the platform (or last called `run`).

#include "platform/headless/headless_services.h"
#include "platform/platform.h"
#include "platform/webview_placement.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace orvane::platform::headless {

class HeadlessWebView;
class HeadlessWindow;

class HeadlessPlatform final : public Platform {
  public:
    // One 2880 × 1800 display at scale 2 unless the test gives others.
    HeadlessPlatform();
    explicit HeadlessPlatform(std::vector<Display> displays);
    ~HeadlessPlatform() override;

    void post(Task task) override;
    bool is_main_thread() const override;
    int run(LoopHandlers handlers) override;
    void exit(int code) override;

    std::vector<Display> displays() const override { return m_displays; }
    std::optional<Display> primary_display() const override;
    PhysicalPosition cursor_position() const override { return m_cursor; }
    std::optional<Theme> system_theme() const override { return m_theme; }
    Result<std::string> web_engine_version() const override { return m_engine_version; }

    std::vector<DataStoreId> data_store_identifiers() const override {
        return {m_data_stores.begin(), m_data_stores.end()};
    }
    Result<void> remove_data_store(const DataStoreId& id) override;

    Result<std::unique_ptr<Window>> create_window(const WindowAttributes& attributes,
                                                  WindowHandlers handlers) override;
    Result<std::unique_ptr<WebView>> create_webview(Window& window, const WebViewAttributes& attributes,
                                                    WebViewHandlers handlers) override;

    NotificationCenter& notification_center() override { return m_notifications; }
    Launcher& launcher() override { return m_launcher; }
    FileManager& file_manager() override { return m_file_manager; }
    SingleInstance& single_instance() override { return m_instance; }
    PrivilegedRunner& privileged_runner() override { return *m_privileged_runner; }

    // ---- test controls (main thread) ----
    // The recording desktop services.
    RecordingNotificationCenter& notifications() { return m_notifications; }
    RecordingLauncher& recording_launcher() { return m_launcher; }
    RecordingFileManager& recording_file_manager() { return m_file_manager; }
    HeadlessSingleInstance& instance() { return m_instance; }
    // Refusing by default: nothing here can authenticate a user.
    void set_privileged_runner(std::unique_ptr<PrivilegedRunner> runner) {
        m_privileged_runner = std::move(runner);
    }
    void set_web_engine_version(Result<std::string> version) { m_engine_version = std::move(version); }
    void set_cursor_position(PhysicalPosition p) { m_cursor = p; }
    void set_displays(std::vector<Display> displays) { m_displays = std::move(displays); }
    void set_system_theme(std::optional<Theme> theme) { m_theme = theme; }
    // Makes the next create_window / create_webview fail with `message`.
    void fail_next_window(std::string message) { m_fail_window = std::move(message); }
    void fail_next_webview(std::string message) { m_fail_webview = std::move(message); }
    // `run` gives up and returns `kTimedOut` after this long without a task.
    void set_idle_timeout(std::chrono::milliseconds timeout) { m_idle_timeout = timeout; }
    static constexpr int kTimedOut = -1000;

    // Runs queued tasks until `done()` holds or `timeout` passes; returns `done()`.
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // Runs every task queued so far (and those they queue).
    void drain();

    // Live native objects, in creation order.
    std::vector<HeadlessWindow*> windows() const { return m_windows; }
    std::vector<HeadlessWebView*> webviews() const { return m_webviews; }
    HeadlessWindow* window_titled(std::string_view title) const;

  private:
    friend class HeadlessWindow;
    friend class HeadlessWebView;
    std::optional<Task> next_task(std::chrono::milliseconds wait);
    // Hands `urls` to the running loop's `on_open_urls`, as a task.
    void deliver_urls(std::vector<std::string> urls);

    std::vector<Display> m_displays;
    std::set<DataStoreId> m_data_stores; // made by web views that named one
    PhysicalPosition m_cursor;
    std::optional<Theme> m_theme = Theme::Light;
    Result<std::string> m_engine_version = std::string("2.50.6");
    std::unique_ptr<PrivilegedRunner> m_privileged_runner = make_refusing_runner();
    std::optional<std::string> m_fail_window;
    std::optional<std::string> m_fail_webview;
    std::optional<std::chrono::milliseconds> m_idle_timeout;

    std::thread::id m_main_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Task> m_tasks;
    bool m_exit_requested = false;
    int m_exit_code = 0;
    bool m_running = false;

    uint64_t m_next_window_id = 1;
    std::vector<HeadlessWindow*> m_windows;
    std::vector<HeadlessWebView*> m_webviews;

    LoopHandlers m_handlers; // while `run` runs
    RecordingNotificationCenter m_notifications;
    RecordingLauncher m_launcher;
    RecordingFileManager m_file_manager;
    HeadlessSingleInstance m_instance{
        [this](std::vector<std::string> urls) { deliver_urls(std::move(urls)); }};
};

// A simulated window. Physical values follow from the logical attributes and the scale
// factor of the display the window lands on; decorated windows with a visible title bar
// get a 28-point title bar above the client area.
class HeadlessWindow final : public Window {
  public:
    HeadlessWindow(HeadlessPlatform& platform, uint64_t id, WindowAttributes attributes,
                   WindowHandlers handlers);
    ~HeadlessWindow() override;

    uint64_t id() const override { return m_id; }
    std::string title() const override { return m_attributes.title; }
    void set_title(const std::string& title) override { m_attributes.title = title; }
    double scale_factor() const override { return m_scale; }
    PhysicalPosition inner_position() const override;
    PhysicalPosition outer_position() const override { return m_outer_position; }
    PhysicalSize inner_size() const override { return m_inner_size; }
    PhysicalSize outer_size() const override;
    void set_inner_size(LogicalSize size) override;
    void set_outer_position(LogicalPosition position) override;
    void set_min_inner_size(std::optional<LogicalSize> size) override;
    void set_max_inner_size(std::optional<LogicalSize> size) override;
    void set_size_constraints(const SizeConstraints& constraints) override { m_constraints = constraints; }
    bool is_visible() const override { return m_attributes.visible; }
    void set_visible(bool visible) override { m_attributes.visible = visible; }
    void reveal(bool focused) override {
        m_attributes.visible = true;
        m_focused = focused;
    }
    bool is_focused() const override { return m_focused; }
    void focus() override;
    bool is_maximized() const override { return m_attributes.maximized; }
    void set_maximized(bool maximized) override { m_attributes.maximized = maximized; }
    bool is_minimized() const override { return m_minimized; }
    void set_minimized(bool minimized) override { m_minimized = minimized; }
    bool is_fullscreen() const override { return m_attributes.fullscreen; }
    void set_fullscreen(bool fullscreen) override { m_attributes.fullscreen = fullscreen; }
    bool is_resizable() const override { return m_attributes.resizable; }
    void set_resizable(bool resizable) override { m_attributes.resizable = resizable; }
    bool is_decorated() const override { return m_attributes.decorations; }
    void set_decorations(bool decorations) override { m_attributes.decorations = decorations; }
    bool is_maximizable() const override { return m_attributes.maximizable; }
    void set_maximizable(bool maximizable) override { m_attributes.maximizable = maximizable; }
    bool is_minimizable() const override { return m_attributes.minimizable; }
    void set_minimizable(bool minimizable) override { m_attributes.minimizable = minimizable; }
    bool is_closable() const override { return m_attributes.closable; }
    void set_closable(bool closable) override { m_attributes.closable = closable; }
    bool is_always_on_top() const override { return m_attributes.always_on_top; }
    void set_always_on_top(bool on_top) override { m_attributes.always_on_top = on_top; }
    void set_always_on_bottom(bool on_bottom) override { m_attributes.always_on_bottom = on_bottom; }
    void set_skip_taskbar(bool skip) override { m_attributes.skip_taskbar = skip; }
    void set_focusable(bool focusable) override { m_attributes.focusable = focusable; }
    void set_visible_on_all_workspaces(bool visible) override {
        m_attributes.visible_on_all_workspaces = visible;
    }
    void set_shadow(bool shadow) override { m_attributes.shadow = shadow; }
    void set_content_protected(bool protect) override { m_attributes.content_protected = protect; }
    void set_title_bar_style(TitleBarStyle style) override { m_attributes.title_bar_style = style; }
    void set_theme(std::optional<Theme> theme) override;
    void set_background_color(std::optional<Rgba> colour) override { m_attributes.background_color = colour; }
    Result<void> set_icon(const RgbaImage& icon) override;
    void set_urgent(bool urgent) override { m_urgent = urgent; }
    bool is_enabled() const override { return m_enabled; }
    void set_enabled(bool enabled) override { m_enabled = enabled; }
    void start_dragging() override { ++m_drags; }
    void start_resize_dragging(ResizeDirection direction) override { m_resize_drags.push_back(direction); }
    void set_cursor_icon(CursorIcon icon) override { m_cursor.icon = icon; }
    void set_cursor_visible(bool visible) override { m_cursor.visible = visible; }
    Result<void> set_cursor_grab(bool grab) override;
    void set_cursor_position(LogicalPosition position) override { m_cursor.warped_to = position; }
    void set_ignore_cursor_events(bool ignore) override { m_cursor.ignored = ignore; }
    std::optional<Theme> theme() const override;
    std::optional<Display> current_display() const override;
    void request_close() override;
    void destroy() override;
    void set_menu_bar(std::optional<std::vector<MenuEntry>> submenus, MenuActivated on_activate) override;
    void popup_menu(std::vector<MenuEntry> entries, std::optional<LogicalPosition> position,
                    MenuActivated on_activate) override;
    void close_menus() override { m_popup.reset(); }
    void show_about_panel(const AboutPanel& about) override { m_about_panel = about; }
    // The last About panel shown, none before.
    const std::optional<AboutPanel>& about_panel() const { return m_about_panel; }

    // ---- test controls ----
    struct Popup {
        std::vector<MenuEntry> entries;
        std::optional<LogicalPosition> position; // none: at the pointer
    };
    // The menu bar shown, none without one.
    const std::optional<std::vector<MenuEntry>>& menu_bar() const { return m_menu_bar; }
    // The popup on screen, none when closed.
    const std::optional<Popup>& popup() const { return m_popup; }
    int popups_shown() const { return m_popups_shown; }
    // Activates the entry `id` of the menu bar or the open popup as a click would (the
    // popup closes first); false when no such enabled entry is shown.
    bool activate_menu_item(const std::string& id);
    struct Cursor {
        CursorIcon icon = CursorIcon::Default;
        bool visible = true;
        bool grabbed = false;
        std::optional<LogicalPosition> warped_to; // the last position asked for
        bool ignored = false;                     // events pass through
    };
    // What the window was created with, as the setters changed it since.
    const WindowAttributes& attributes() const { return m_attributes; }
    // The limits of `set_size_constraints`, and of the min and max setters edge by edge.
    const SizeConstraints& size_constraints() const { return m_constraints; }
    const Cursor& cursor() const { return m_cursor; }
    const std::optional<RgbaImage>& icon() const { return m_icon; }
    bool urgent() const { return m_urgent; }
    bool destroyed() const { return m_destroyed; }
    int drags() const { return m_drags; }
    const std::vector<ResizeDirection>& resize_drags() const { return m_resize_drags; }
    void simulate(const WindowEvent& event);
    // The web views inside, in the order they came in.
    const std::vector<HeadlessWebView*>& webviews() const { return m_webviews; }

  private:
    friend class HeadlessPlatform;
    friend class HeadlessWebView;
    uint32_t title_bar_height() const;

    HeadlessPlatform* m_platform;
    uint64_t m_id;
    WindowAttributes m_attributes;
    WindowHandlers m_handlers;
    double m_scale = 1.0;
    PhysicalPosition m_outer_position;
    PhysicalSize m_inner_size;
    bool m_focused = false;
    bool m_minimized = false;
    bool m_enabled = true;
    int m_drags = 0;
    std::vector<ResizeDirection> m_resize_drags;
    SizeConstraints m_constraints;
    Cursor m_cursor;
    std::optional<RgbaImage> m_icon;
    bool m_urgent = false;
    bool m_destroyed = false;
    std::vector<HeadlessWebView*> m_webviews;
    std::optional<std::vector<MenuEntry>> m_menu_bar;
    MenuActivated m_menu_bar_activated;
    std::optional<Popup> m_popup;
    std::optional<AboutPanel> m_about_panel;
    MenuActivated m_popup_activated;
    int m_popups_shown = 0;
};

// A simulated web view: records what the shell asked of it and lets tests push page
// happenings (scheme requests, script messages, navigations, drags) into the handlers.
// Its bounds follow its window's inner size as the GTK web view's follow the content
// area.
class HeadlessWebView final : public WebView {
  public:
    HeadlessWebView(HeadlessPlatform& platform, HeadlessWindow& window, WebViewAttributes attributes,
                    WebViewHandlers handlers);
    ~HeadlessWebView() override;

    std::string url() const override { return m_url; }
    void load_url(const std::string& url) override;
    void reload() override { ++m_reloads; }
    void evaluate_script(const std::string& script) override { m_evaluated.push_back(script); }
    void focus() override { m_focused = true; }
    void set_zoom(double factor) override { m_zoom = factor; }
    PhysicalRect bounds() const override;
    void set_position(LogicalPosition position) override;
    void set_size(LogicalSize size) override;
    void set_auto_resize(bool auto_resize) override;
    bool is_visible() const override { return m_visible; }
    void set_visible(bool visible) override { m_visible = visible; }
    void set_background_color(std::optional<Rgba> colour) override { m_background = colour; }
    void clear_browsing_data(std::function<void(Result<void>)> done) override;
    void print() override { ++m_prints; }
    Result<void> reparent(Window& window) override;
    void execute_editing_command(EditingCommand command) override { m_editing.push_back(command); }

    // ---- test controls ----
    const std::vector<EditingCommand>& editing_commands() const { return m_editing; }
    const WebViewAttributes& attributes() const { return m_attributes; }
    const std::vector<std::string>& evaluated_scripts() const { return m_evaluated; }
    double zoom() const { return m_zoom; }
    int reloads() const { return m_reloads; }
    HeadlessWindow* window() const { return m_window; }
    bool focused() const { return m_focused; }
    bool auto_resize() const { return m_placement.auto_resize(); }
    std::optional<Rgba> background_color() const { return m_background; }
    int prints() const { return m_prints; }
    int data_clears() const { return m_data_clears; }
    // Makes the next clear_browsing_data fail with `message`.
    void fail_next_clear(std::string message) { m_fail_clear = std::move(message); }

    // Hands a request to the scheme handler; the response arrives through `on_response`
    // (possibly later, from any thread).
    void push_scheme_request(SchemeRequest request, std::function<void(SchemeResponse)> on_response);
    // Sends a script message as a frame at `origin_url` (default: the page URL).
    void push_script_message(std::string body, std::optional<std::string> origin_url = std::nullopt);
    // Asks the navigation handler; on allow, the page URL changes and load events fire.
    bool navigate(const std::string& url);
    bool push_drag(const DragDropEvent& event);

  private:
    friend class HeadlessWindow;
    LogicalSize area() const;

    HeadlessPlatform* m_platform;
    HeadlessWindow* m_window; // null once the window is gone
    WebViewAttributes m_attributes;
    WebViewHandlers m_handlers;
    std::string m_url;
    std::vector<std::string> m_evaluated;
    double m_zoom = 1.0;
    int m_reloads = 0;
    bool m_focused = false;
    WebViewPlacement m_placement;
    bool m_visible = true;
    std::optional<Rgba> m_background;
    int m_prints = 0;
    int m_data_clears = 0;
    std::optional<std::string> m_fail_clear;
    std::vector<EditingCommand> m_editing;
};

} // namespace orvane::platform::headless

/*
 * Keeps displays, windows and web views as in-memory state and runs a task queue in place of a
 * desktop's event loop. Tasks can be posted from any thread and run on the thread that calls run,
 * run_until or drain. Window and web view events reach their handlers synchronously, on the
 * caller's stack. Callers own the windows and web views, while the platform and the windows list
 * them by raw pointer, so creation, reparenting and destruction must keep those lists in step.
 * Window geometry is held in physical pixels, converted from logical ones with the window's scale.
 */
#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <cmath>

namespace orvane::platform::headless {

namespace {
constexpr double kTitleBarPoints = 28;

// Frames are in physical pixels: 2880x1800 at scale 2.0 is 1440x900 logical. The work area starts
// 50 pixels down and is 50 pixels shorter, so both end at 1800.
std::vector<Display> default_displays() {
    Display d;
    d.name = "Headless 1";
    d.frame = {{0, 0}, {2880, 1800}};
    d.work_area = {{0, 50}, {2880, 1750}};
    d.scale_factor = 2.0;
    return {d};
}

// Rounds to the nearest pixel and counts a negative length as 0, since the result is unsigned:
// 100.3 at scale 2.0 gives 201, and -5 gives 0.
uint32_t to_physical(double logical, double scale) {
    return static_cast<uint32_t>(std::lround(std::max(0.0, logical) * scale));
}

template <typename T>
void erase_value(std::vector<T*>& list, T* value) {
    // Does nothing when the value is not in the list, so a destructor can call it without
    // checking.
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}
} // namespace

// ---- platform ------------------------------------------------------------------------

HeadlessPlatform::HeadlessPlatform() : HeadlessPlatform(default_displays()) {}

HeadlessPlatform::HeadlessPlatform(std::vector<Display> displays)
    : m_displays(std::move(displays)), m_main_thread(std::this_thread::get_id()) {}

HeadlessPlatform::~HeadlessPlatform() = default;

void HeadlessPlatform::post(Task task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_cv.notify_one();
}

bool HeadlessPlatform::is_main_thread() const {
    // run() makes its calling thread the main one, so the id can change and is read under the
    // lock.
    std::lock_guard lock(m_mutex);
    return std::this_thread::get_id() == m_main_thread;
}

std::optional<Task> HeadlessPlatform::next_task(std::chrono::milliseconds wait) {
    std::unique_lock lock(m_mutex);
    // An empty result means that the wait ran out or that exit was asked for with nothing queued;
    // run() reads m_exit_requested again to tell which. A task already queued is returned even
    // after an exit request.
    if (!m_cv.wait_for(lock, wait, [&] { return !m_tasks.empty() || m_exit_requested; }))
        return std::nullopt;
    if (m_tasks.empty())
        return std::nullopt;
    Task task = std::move(m_tasks.front());
    m_tasks.pop_front();
    return task;
}

void HeadlessPlatform::deliver_urls(std::vector<std::string> urls) {
    // The handler is looked up when the task runs, not now: URLs delivered before run() reach its
    // handlers after on_ready, and a task that runs with no handler set drops its URLs.
    post([this, urls = std::move(urls)] {
        if (m_handlers.on_open_urls)
            m_handlers.on_open_urls(urls);
    });
}

int HeadlessPlatform::run(LoopHandlers handlers) {
    {
        std::lock_guard lock(m_mutex);
        m_main_thread = std::this_thread::get_id();
        // An exit asked for before run() is forgotten here, while one asked for in on_ready
        // counts, because the loop tests the flag before it takes the first task.
        m_exit_requested = false;
        m_running = true;
    }
    m_handlers = std::move(handlers);
    if (m_handlers.on_ready)
        m_handlers.on_ready();
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_exit_requested)
                break;
        }
        // The wait starts afresh after each task, so the timeout limits the idle time between
        // tasks and not the whole run. Without a timeout the wait is a year, and when it runs out
        // the loop just waits again.
        auto wait = m_idle_timeout.value_or(std::chrono::hours(24 * 365));
        auto task = next_task(wait);
        if (!task) {
            std::lock_guard lock(m_mutex);
            // The wait may have ended because of exit(), which takes precedence over the idle
            // timeout.
            if (m_exit_requested)
                break;
            if (m_idle_timeout) {
                m_running = false;
                m_handlers = {};
                return kTimedOut;
            }
            continue;
        }
        (*task)();
    }
    // Releases what the handlers captured, so the platform does not keep it alive after the run.
    m_handlers = {};
    std::lock_guard lock(m_mutex);
    m_running = false;
    // Tasks that never ran are destroyed without running.
    m_tasks.clear();
    return m_exit_code;
}

// Only raises the flag and wakes the waiting threads: a task in progress finishes before run()
// returns the code. A second call before then replaces the code.
void HeadlessPlatform::exit(int code) {
    {
        std::lock_guard lock(m_mutex);
        m_exit_requested = true;
        m_exit_code = code;
    }
    m_cv.notify_all();
}

bool HeadlessPlatform::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of zero.
    while (!done()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // Waits at most 10 ms at a time, so that the condition is tested again even when it
        // changes without a task being posted. A task that has started is not cut short, so the
        // call can outlast its timeout.
        auto task = next_task(std::min(left, std::chrono::milliseconds(10)));
        if (task)
            (*task)();
    }
    return true;
}

void HeadlessPlatform::drain() {
    for (;;) {
        Task task;
        {
            // The lock is held only while a task is taken out, so a task may post others; those
            // run in this same drain.
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

std::optional<Display> HeadlessPlatform::primary_display() const {
    if (m_displays.empty())
        return std::nullopt;
    return m_displays.front();
}

HeadlessWindow* HeadlessPlatform::window_titled(std::string_view title) const {
    // The list is in order of creation, so the oldest of several windows with the same title is
    // returned.
    for (auto* w : m_windows) {
        if (w->title() == title)
            return w;
    }
    return nullptr;
}

Result<std::unique_ptr<Window>> HeadlessPlatform::create_window(const WindowAttributes& attributes,
                                                                WindowHandlers handlers) {
    if (m_fail_window) {
        // A set failure serves for one call: the message is taken and cleared, and the next call
        // makes a window again.
        auto message = std::move(*m_fail_window);
        m_fail_window.reset();
        return make_error(std::move(message));
    }
    auto window =
        std::make_unique<HeadlessWindow>(*this, m_next_window_id++, attributes, std::move(handlers));
    // Only a raw pointer is kept; the window's destructor takes it out again.
    m_windows.push_back(window.get());
    return window;
}

Result<std::unique_ptr<WebView>> HeadlessPlatform::create_webview(Window& window,
                                                                  const WebViewAttributes& attributes,
                                                                  WebViewHandlers handlers) {
    if (m_fail_webview) {
        auto message = std::move(*m_fail_webview);
        m_fail_webview.reset();
        return make_error(std::move(message));
    }
    auto& host = static_cast<HeadlessWindow&>(window);
    // An incognito view records no data store, even when it names an identifier.
    if (attributes.data_store_identifier && !attributes.incognito)
        m_data_stores.insert(*attributes.data_store_identifier);
    auto webview = std::make_unique<HeadlessWebView>(*this, host, attributes, std::move(handlers));
    m_webviews.push_back(webview.get());
    return webview;
}

Result<void> HeadlessPlatform::remove_data_store(const DataStoreId& id) {
    for (const auto* view : m_webviews) {
        const auto& a = view->attributes();
        if (!a.incognito && a.data_store_identifier == id)
            return make_error("the data store is in use by a web view");
    }
    // An identifier without a data store is not an error: nothing is erased and the call succeeds.
    m_data_stores.erase(id);
    return {};
}

// ---- window ----------------------------------------------------------------------------

HeadlessWindow::HeadlessWindow(HeadlessPlatform& platform, uint64_t id, WindowAttributes attributes,
                               WindowHandlers handlers)
    : m_platform(&platform), m_id(id), m_attributes(std::move(attributes)), m_handlers(std::move(handlers)) {
    auto primary = platform.primary_display();
    double primary_scale = primary ? primary->scale_factor : 1.0;
    m_scale = primary_scale;
    if (m_attributes.position) {
        // The scale depends on the display, but finding the display takes a physical position, so
        // the primary display's scale is used for the lookup: (100, 50) at 2.0 looks for (200,
        // 100). The display found then sets the window's scale; if none contains the point, the
        // primary's scale stays.
        PhysicalPosition p{static_cast<int32_t>(std::lround(m_attributes.position->x * primary_scale)),
                           static_cast<int32_t>(std::lround(m_attributes.position->y * primary_scale))};
        if (auto display = display_containing(platform.displays(), p))
            m_scale = display->scale_factor;
        m_outer_position = {static_cast<int32_t>(std::lround(m_attributes.position->x * m_scale)),
                            static_cast<int32_t>(std::lround(m_attributes.position->y * m_scale))};
    } else if (primary) {
        m_outer_position = primary->work_area.position;
    }
    m_inner_size = {to_physical(m_attributes.inner_size.width, m_scale),
                    to_physical(m_attributes.inner_size.height, m_scale)};
    // A window made hidden does not start focused, whatever the attributes ask for.
    m_focused = m_attributes.focused && m_attributes.visible;
    // The setters fill m_constraints from the attributes. They send no event, so no handler runs
    // during construction.
    set_min_inner_size(m_attributes.min_inner_size);
    set_max_inner_size(m_attributes.max_inner_size);
}

HeadlessWindow::~HeadlessWindow() {
    // Web views can outlive their window. With the pointer cleared, they report an empty area and
    // their destructor does not touch the freed window.
    for (auto* webview : m_webviews)
        webview->m_window = nullptr;
    // The platform is used here, so it must outlive its windows.
    erase_value(m_platform->m_windows, this);
}

uint32_t HeadlessWindow::title_bar_height() const {
    // With the overlay style the content reaches the top of the window, so the bar adds no height;
    // the transparent style still counts one. At scale 2.0 the 28 points are 56 pixels.
    if (!m_attributes.decorations || m_attributes.title_bar_style == TitleBarStyle::Overlay)
        return 0;
    return to_physical(kTitleBarPoints, m_scale);
}

PhysicalPosition HeadlessWindow::inner_position() const {
    return {m_outer_position.x, m_outer_position.y + static_cast<int32_t>(title_bar_height())};
}

PhysicalSize HeadlessWindow::outer_size() const {
    return {m_inner_size.width, m_inner_size.height + title_bar_height()};
}

void HeadlessWindow::set_inner_size(LogicalSize size) {
    m_attributes.inner_size = size;
    m_inner_size = {to_physical(size.width, m_scale), to_physical(size.height, m_scale)};
    // Reported even when the size is the same as before. At scale 2.0, 1000x700 is stored and
    // reported as 2000x1400.
    simulate(window_event::Resized{m_inner_size});
}

void HeadlessWindow::set_outer_position(LogicalPosition position) {
    m_attributes.position = position;
    m_outer_position = {static_cast<int32_t>(std::lround(position.x * m_scale)),
                        static_cast<int32_t>(std::lround(position.y * m_scale))};
    simulate(window_event::Moved{m_outer_position});
}

void HeadlessWindow::set_min_inner_size(std::optional<LogicalSize> size) {
    m_attributes.min_inner_size = size;
    // Only the limits are recorded: the current size stays as it is, and an empty size lifts both
    // limits.
    m_constraints.min_width = size ? std::optional(size->width) : std::nullopt;
    m_constraints.min_height = size ? std::optional(size->height) : std::nullopt;
}

void HeadlessWindow::set_max_inner_size(std::optional<LogicalSize> size) {
    m_attributes.max_inner_size = size;
    m_constraints.max_width = size ? std::optional(size->width) : std::nullopt;
    m_constraints.max_height = size ? std::optional(size->height) : std::nullopt;
}

// As on a desktop, a change of the theme in effect is reported.
void HeadlessWindow::set_theme(std::optional<Theme> theme) {
    // The themes in effect are compared, not the overrides, so choosing the theme the system
    // already has reports nothing.
    const auto before = this->theme();
    m_attributes.theme = theme;
    const auto now = this->theme();
    if (now && now != before)
        simulate(window_event::ThemeChanged{*now});
}

Result<void> HeadlessWindow::set_icon(const RgbaImage& icon) {
    if (!icon.complete())
        return make_error("the icon's RGBA data does not fill its width and height");
    m_icon = icon;
    return {};
}

// A desktop grabs the pointer only for a window on screen.
Result<void> HeadlessWindow::set_cursor_grab(bool grab) {
    // Only taking the grab needs a visible window; a hidden one can still release it.
    if (grab && !m_attributes.visible)
        return make_error("failed to grab the cursor");
    m_cursor.grabbed = grab;
    return {};
}

void HeadlessWindow::focus() {
    if (m_focused)
        return;
    m_focused = true;
    simulate(window_event::Focused{true});
}

std::optional<Theme> HeadlessWindow::theme() const {
    return m_attributes.theme ? m_attributes.theme : m_platform->system_theme();
}

std::optional<Display> HeadlessWindow::current_display() const {
    auto size = outer_size();
    // The centre of the whole frame decides, title bar included: a 2000x1456 frame at (0, 50) is
    // looked up at (1000, 778).
    PhysicalPosition centre{m_outer_position.x + static_cast<int32_t>(size.width / 2),
                            m_outer_position.y + static_cast<int32_t>(size.height / 2)};
    return display_containing(m_platform->displays(), centre);
}

void HeadlessWindow::request_close() {
    // Only reports the request; the window stays as it is until destroy() is called.
    simulate(window_event::CloseRequested{});
}

void HeadlessWindow::destroy() {
    if (m_destroyed)
        return;
    // Set before the event goes out, so a handler that calls destroy() again returns at once. The
    // platform lists the window until the object itself is deleted.
    m_destroyed = true;
    m_attributes.visible = false;
    simulate(window_event::Destroyed{});
}

void HeadlessWindow::simulate(const WindowEvent& event) {
    // The state is updated before the handler is called, so a handler that reads the window sees
    // the new values.
    if (auto* resized = std::get_if<window_event::Resized>(&event))
        m_inner_size = resized->size;
    if (auto* moved = std::get_if<window_event::Moved>(&event))
        m_outer_position = moved->position;
    if (auto* focused = std::get_if<window_event::Focused>(&event))
        m_focused = focused->focused;
    if (auto* scale = std::get_if<window_event::ScaleFactorChanged>(&event)) {
        m_scale = scale->scale_factor;
        // The new inner size comes with the event and is not worked out from the old one; the
        // outer position is kept.
        m_inner_size = scale->inner_size;
    }
    if (m_handlers.on_event)
        m_handlers.on_event(event);
}

// ---- web view --------------------------------------------------------------------------

HeadlessWebView::HeadlessWebView(HeadlessPlatform& platform, HeadlessWindow& window,
                                 WebViewAttributes attributes, WebViewHandlers handlers)
    : m_platform(&platform), m_window(&window), m_attributes(std::move(attributes)),
      m_handlers(std::move(handlers)), m_url(m_attributes.url),
      m_placement(m_attributes.bounds, m_attributes.auto_resize, area()),
      m_background(m_attributes.background_color) {
    // The first URL is stored without going through navigate(), so no navigation or page-load
    // handler is called for it. The initializers call area(), which reads m_window, so m_window
    // must be declared before m_placement.
    window.m_webviews.push_back(this);
}

HeadlessWebView::~HeadlessWebView() {
    if (m_window)
        erase_value(m_window->m_webviews, this);
    erase_value(m_platform->m_webviews, this);
}

LogicalSize HeadlessWebView::area() const {
    if (!m_window)
        return {};
    const PhysicalSize inner = m_window->inner_size();
    const double scale = m_window->scale_factor();
    // Converts back to logical size: 2000x1400 pixels at scale 2.0 is 1000x700.
    return {inner.width / scale, inner.height / scale};
}

PhysicalRect HeadlessWebView::bounds() const {
    // Worked out afresh on each call, so the result takes in a window resize or a new parent
    // without any notification.
    return physical_bounds(m_placement.in(area()), m_window ? m_window->scale_factor() : 1.0);
}

void HeadlessWebView::set_position(LogicalPosition position) {
    m_placement.move(position, area());
}

void HeadlessWebView::set_size(LogicalSize size) {
    m_placement.resize(size, area());
}

void HeadlessWebView::set_auto_resize(bool auto_resize) {
    m_placement.set_auto_resize(auto_resize, area());
}

void HeadlessWebView::clear_browsing_data(std::function<void(Result<void>)> done) {
    if (m_fail_clear) {
        // The failure is cleared before the callback runs, so a retry from inside it succeeds.
        // Either way the callback has run by the time this returns.
        auto message = std::move(*m_fail_clear);
        m_fail_clear.reset();
        return done(make_error(std::move(message)));
    }
    ++m_data_clears;
    done({});
}

Result<void> HeadlessWebView::reparent(Window& window) {
    auto& host = static_cast<HeadlessWindow&>(window);
    // Tested before anything is detached, so a refused view stays in the window it was in.
    if (host.destroyed())
        return make_error("the window is destroyed");
    // Taken out before it is added, so moving a view to the window it is already in leaves a
    // single entry.
    if (m_window)
        erase_value(m_window->m_webviews, this);
    m_window = &host;
    host.m_webviews.push_back(this);
    return {};
}

void HeadlessWebView::load_url(const std::string& url) {
    navigate(url);
}

void HeadlessWebView::push_scheme_request(SchemeRequest request,
                                          std::function<void(SchemeResponse)> on_response) {
    // Without a handler the request is dropped and on_response is not called.
    if (!m_handlers.on_scheme_request)
        return;
    m_handlers.on_scheme_request(std::move(request), SchemeResponder(std::move(on_response)));
}

void HeadlessWebView::push_script_message(std::string body, std::optional<std::string> origin_url) {
    // Without an origin the message counts as sent by the current page; passing one lets it come
    // from another URL.
    if (m_handlers.on_script_message)
        m_handlers.on_script_message(std::move(body), origin_url.value_or(m_url));
}

bool HeadlessWebView::navigate(const std::string& url) {
    // A refusal leaves the current URL alone and reports no page load.
    if (m_handlers.on_navigation && !m_handlers.on_navigation(url))
        return false;
    // Set before the load states are reported, so handlers already see the new URL.
    m_url = url;
    if (m_handlers.on_page_load) {
        m_handlers.on_page_load(PageLoadState::Started, url);
        m_handlers.on_page_load(PageLoadState::Committed, url);
        m_handlers.on_page_load(PageLoadState::Finished, url);
    }
    return true;
}

bool HeadlessWebView::push_drag(const DragDropEvent& event) {
    // False also stands for an event that was not delivered, because drag and drop is off or has
    // no handler.
    if (!m_attributes.drag_drop || !m_handlers.on_drag_drop)
        return false;
    return m_handlers.on_drag_drop(event);
}

} // namespace orvane::platform::headless

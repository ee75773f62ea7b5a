#include "platform/gtk/gtk_window.h"

#include "platform/gtk/conversions.h"
#include "platform/gtk/desktop.h"
#include "platform/gtk/display_kind.h"
#include "platform/gtk/guard.h"
#include "platform/gtk/page_first_keys.h"
#include "platform/gtk/pointer.h"
#include "platform/gtk/title_bar.h"
#include "platform/gtk/webview_area.h"
#include "platform/whole_pixels.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvane::platform::gtk {

namespace {

// The member pointer picks the edge, so one helper serves both: 800 by 600 with
// &LogicalSize::height gives 600, and no size gives no limit.
std::optional<double> value_or_none(const std::optional<LogicalSize>& size, double LogicalSize::*edge) {
    return size ? std::optional<double>((*size).*edge) : std::nullopt;
}

// What a queued close request carries. The raw pointer may be followed only after alive has been
// locked and found true, since the window can be deleted before the main loop gets to the request.
struct CloseRequest {
    std::weak_ptr<bool> alive;
    GtkWindowImpl* window;
};

} // namespace

GtkWindowImpl::GtkWindowImpl(uint64_t id, WindowHandlers handlers)
    : m_id(id), m_handlers(std::move(handlers)) {}

Result<std::unique_ptr<GtkWindowImpl>> GtkWindowImpl::create(uint64_t id, const WindowAttributes& attributes,
                                                             WindowHandlers handlers) {
    std::unique_ptr<GtkWindowImpl> window(new GtkWindowImpl(id, std::move(handlers)));
    // build has no return value: a null m_window afterwards is its only sign of failure, and the
    // unfinished object is then deleted on the way out.
    window->build(attributes);
    if (!window->m_window)
        return make_error("failed to create the window");
    return window;
}

void GtkWindowImpl::build(const WindowAttributes& attributes) {
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!m_window)
        return;
    GtkWindow* window = GTK_WINDOW(m_window);
    m_title = attributes.title;
    m_look = look_of(attributes);
    m_resizable = attributes.resizable;
    m_always_on_top = attributes.always_on_top;
    m_content_protected = attributes.content_protected;
    m_theme = attributes.theme;
    m_inner_size_request = attributes.inner_size;
    m_constraints = SizeConstraints{value_or_none(attributes.min_inner_size, &LogicalSize::width),
                                    value_or_none(attributes.min_inner_size, &LogicalSize::height),
                                    value_or_none(attributes.max_inner_size, &LogicalSize::width),
                                    value_or_none(attributes.max_inner_size, &LogicalSize::height)};

    gtk_window_set_title(window, m_title.c_str());

    if (attributes.transparent) {
        // Needs an RGBA visual before the window is realized; without a compositor the
        // screen has none and the window stays opaque.
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(m_window)))
            gtk_widget_set_visual(m_window, visual);
        gtk_widget_set_app_paintable(m_window, TRUE);
    }
    m_css = adopt_object(gtk_css_provider_new());
    apply_style();
    gtk_style_context_add_provider(gtk_widget_get_style_context(m_window), GTK_STYLE_PROVIDER(m_css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    // A vertical box holds the menu bar, when there is one, above the content.
    m_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(m_window), m_box);
    gtk_widget_show(m_box);
    m_content = gtk_overlay_new();
    gtk_box_pack_end(GTK_BOX(m_box), m_content, TRUE, TRUE, 0);
    gtk_widget_show(m_content);
    m_menus = std::make_unique<WindowMenus>(window, GTK_BOX(m_box), m_content);
    m_area = webview_area_new();
    gtk_container_add(GTK_CONTAINER(m_content), m_area);
    gtk_widget_show(m_area);

    gtk_window_set_decorated(window, attributes.decorations);
    install_title_bar();

    gtk_window_set_default_size(window, whole_pixels(attributes.inner_size.width),
                                whole_pixels(attributes.inner_size.height));
    // Where the client cannot place windows the compositor does, and GDK would report the
    // asked place as the window's own.
    if (attributes.position && places_windows(gtk_widget_get_display(m_window)))
        gtk_window_move(window, whole_pixels(attributes.position->x), whole_pixels(attributes.position->y));
    gtk_window_set_resizable(window, attributes.resizable);
    apply_size_constraints();
    gtk_window_set_deletable(window, attributes.closable);
    gtk_window_set_keep_above(window, attributes.always_on_top);
    gtk_window_set_keep_below(window, attributes.always_on_bottom && !attributes.always_on_top);
    if (attributes.visible_on_all_workspaces)
        gtk_window_stick(window);
    gtk_window_set_skip_taskbar_hint(window, attributes.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, attributes.skip_taskbar);
    gtk_window_set_accept_focus(window, attributes.focusable);
    gtk_window_set_focus_on_map(window, attributes.focused && attributes.focusable);

    m_settings = gtk_widget_get_settings(m_window);
    if (m_theme && m_settings) {
        // GTK 3 has no per-window appearance: the dark variant is chosen per process.
        g_object_set(m_settings, "gtk-application-prefer-dark-theme", *m_theme == Theme::Dark, nullptr);
    }
    m_last_theme = theme_from_settings(m_settings);
    m_last_scale = gtk_widget_get_scale_factor(m_window);

    give_keys_to_the_page_first(window);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&GtkWindowImpl::on_delete), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(&GtkWindowImpl::on_destroy), this);
    g_signal_connect_after(m_window, "configure-event", G_CALLBACK(&GtkWindowImpl::on_configure), this);
    g_signal_connect(m_window, "focus-in-event", G_CALLBACK(&GtkWindowImpl::on_focus_in), this);
    g_signal_connect(m_window, "focus-out-event", G_CALLBACK(&GtkWindowImpl::on_focus_out), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(&GtkWindowImpl::on_window_state), this);
    g_signal_connect(m_window, "notify::scale-factor", G_CALLBACK(&GtkWindowImpl::on_scale_factor), this);
    g_signal_connect_after(m_window, "realize", G_CALLBACK(&GtkWindowImpl::on_realize), this);
    g_signal_connect(m_content, "size-allocate", G_CALLBACK(&GtkWindowImpl::on_content_allocate), this);
    if (m_settings) {
        g_signal_connect(m_settings, "notify::gtk-application-prefer-dark-theme",
                         G_CALLBACK(&GtkWindowImpl::on_theme_setting), this);
        g_signal_connect(m_settings, "notify::gtk-theme-name", G_CALLBACK(&GtkWindowImpl::on_theme_setting),
                         this);
    }

    if (attributes.maximized)
        gtk_window_maximize(window);
    if (attributes.fullscreen)
        gtk_window_fullscreen(window);

    // What the window starts with is not a change: only later sizes and moves raise events.
    m_last_size = current_inner_size();
    m_last_position = outer_position();

    if (attributes.visible)
        reveal(attributes.focused);
}

GtkWindowImpl::~GtkWindowImpl() {
    *m_alive = false;
    // Done before the widget is destroyed, so on_destroy does not run and an owner that deletes
    // the window gets no Destroyed event from a half-destroyed object.
    disconnect_all();
    if (GtkWidget* window = m_window) {
        // The menus go while the widgets they were built on still exist. The fields are cleared
        // before the destroy call, so code it triggers finds no pointer to a dying widget.
        m_menus.reset();
        m_window = nullptr;
        m_box = nullptr;
        m_content = nullptr;
        m_header_bar = nullptr;
        m_drag_area = nullptr;
        m_area = nullptr;
        gtk_widget_destroy(window);
    }
}

// Runs from on_destroy and again from the destructor, so each pointer is tested first. The
// settings object outlives the window, and a handler left on it would be called with a dead
// pointer. It is borrowed from GTK, so it is forgotten here and not released.
void GtkWindowImpl::disconnect_all() {
    if (m_settings) {
        g_signal_handlers_disconnect_by_data(m_settings, this);
        m_settings = nullptr;
    }
    if (m_window)
        g_signal_handlers_disconnect_by_data(m_window, this);
    if (m_content)
        g_signal_handlers_disconnect_by_data(m_content, this);
    if (m_drag_area)
        g_signal_handlers_disconnect_by_data(m_drag_area, this);
}

// The one way out for window events; without a handler they are dropped. Signal handlers store the
// new state first and call this last, so a handler that asks the window for its size or theme gets
// the new value.
void GtkWindowImpl::emit(const WindowEvent& event) {
    if (m_handlers.on_event)
        guard("a window event handler", [&] { m_handlers.on_event(event); });
}

void GtkWindowImpl::set_title(const std::string& title) {
    m_title = title;
    if (!m_window)
        return;
    gtk_window_set_title(GTK_WINDOW(m_window), m_title.c_str());
    // A custom title widget takes the place of the header bar's text, so only a bar without one is
    // given the title.
    if (m_header_bar && !gtk_header_bar_get_custom_title(GTK_HEADER_BAR(m_header_bar)))
        gtk_header_bar_set_title(GTK_HEADER_BAR(m_header_bar), m_title.c_str());
}

// After the widget is gone this answers with the scale saved by on_destroy, so conversions still
// have a factor that fits the saved size.
double GtkWindowImpl::scale_factor() const {
    return m_window ? gtk_widget_get_scale_factor(m_window) : static_cast<double>(m_last_scale);
}

// There are three sources: the saved size once the widget is gone, the content's allocation while
// it is mapped, and GTK's planned window size before that. GTK answers in logical pixels, so an
// 800 by 600 allocation at scale 2 is reported as 1600 by 1200.
PhysicalSize GtkWindowImpl::current_inner_size() const {
    if (!m_window)
        return m_last_size.value_or(PhysicalSize{});
    const double scale = scale_factor();
    if (m_content && gtk_widget_get_mapped(m_content)) {
        GtkAllocation allocation{};
        gtk_widget_get_allocation(m_content, &allocation);
        return PhysicalSize{to_physical_length(allocation.width, scale),
                            to_physical_length(allocation.height, scale)};
    }
    // Before the window is shown GTK answers with the size it will ask for; in GTK 3.24
    // that is the content size, without a client-side title bar or shadows.
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(m_window), &width, &height);
    return PhysicalSize{to_physical_length(width, scale), to_physical_length(height, scale)};
}

PhysicalSize GtkWindowImpl::inner_size() const {
    return current_inner_size();
}

// Where a client cannot learn its window's place (Wayland), the window's own corner is the
// origin of everything it can know: the outer position is 0, 0 and the inner one is the
// content's offset from that corner.
PhysicalPosition GtkWindowImpl::outer_position() const {
    if (!m_window)
        return m_last_position.value_or(PhysicalPosition{});
    if (!places_windows(gtk_widget_get_display(m_window)))
        return PhysicalPosition{};
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(m_window), &x, &y);
    const double scale = scale_factor();
    return PhysicalPosition{to_physical(x, scale), to_physical(y, scale)};
}

PhysicalPosition GtkWindowImpl::inner_position() const {
    if (!m_window || !m_content || !gtk_widget_get_mapped(m_content))
        return outer_position();
    int offset_x = 0;
    int offset_y = 0;
    gtk_widget_translate_coordinates(m_content, m_window, 0, 0, &offset_x, &offset_y);
    const double scale = scale_factor();
    if (!places_windows(gtk_widget_get_display(m_window))) {
        const GdkRectangle frame = seen_frame();
        return PhysicalPosition{to_physical(offset_x - frame.x, scale),
                                to_physical(offset_y - frame.y, scale)};
    }
    GdkWindow* native = gtk_widget_get_window(m_window);
    int origin_x = 0;
    int origin_y = 0;
    gdk_window_get_origin(native, &origin_x, &origin_y);
    return PhysicalPosition{to_physical(origin_x + offset_x, scale), to_physical(origin_y + offset_y, scale)};
}

// A client-decorated window holds the shadows GTK draws around it; the window as seen is
// what GTK lays out inside them: the title bar (GTK's own on Wayland, or ours) and the box.
// Only its corner is used: it is the window's origin where no global one is known.
GdkRectangle GtkWindowImpl::seen_frame() const {
    struct Union {
        GdkRectangle frame{};
        bool any = false;
    } seen;
    gtk_container_forall(
        GTK_CONTAINER(m_window),
        +[](GtkWidget* child, gpointer data) {
            auto* seen = static_cast<Union*>(data);
            if (!gtk_widget_get_visible(child) || !gtk_widget_get_mapped(child))
                return;
            GtkAllocation allocation;
            gtk_widget_get_allocation(child, &allocation);
            if (seen->any)
                gdk_rectangle_union(&seen->frame, &allocation, &seen->frame);
            else
                seen->frame = allocation;
            seen->any = true;
        },
        &seen);
    return seen.frame;
}

PhysicalSize GtkWindowImpl::outer_size() const {
    if (!m_window)
        return PhysicalSize{};
    const double scale = scale_factor();
    // Without decorations, or with the window manager drawing them, this branch is skipped and the
    // native window's frame is measured instead.
    if (m_client_decorated && gtk_window_get_decorated(GTK_WINDOW(m_window))) {
        // GTK keeps invisible resize borders inside the native window: the window a person
        // sees is the content plus the header bar above it.
        const PhysicalSize inner = current_inner_size();
        int title_height = 0;
        if (m_header_is_titlebar && m_header_bar && gtk_widget_get_visible(m_header_bar)) {
            // A visible bar that is not mapped yet has no useful allocation, so its natural height
            // is taken.
            if (gtk_widget_get_mapped(m_header_bar))
                title_height = gtk_widget_get_allocated_height(m_header_bar);
            else
                gtk_widget_get_preferred_height(m_header_bar, nullptr, &title_height);
        }
        // The heights are summed in logical pixels and converted once: a title bar of 46 and a
        // menu bar of 30 at scale 2 add 152 to the inner height.
        title_height += m_menus->bar_height();
        return PhysicalSize{inner.width, inner.height + to_physical_length(title_height, scale)};
    }
    // Until the window is mapped no window manager has framed it, so the inner size is the best
    // answer there is.
    GdkWindow* native = gtk_widget_get_window(m_window);
    if (!native || !gtk_widget_get_mapped(m_window))
        return current_inner_size();
    // The window manager's frame included.
    GdkRectangle frame{};
    gdk_window_get_frame_extents(native, &frame);
    return PhysicalSize{to_physical_length(frame.width, scale), to_physical_length(frame.height, scale)};
}

void GtkWindowImpl::set_inner_size(LogicalSize size) {
    m_inner_size_request = size;
    if (!m_window)
        return;
    apply_size_constraints();
    gtk_window_resize(GTK_WINDOW(m_window), std::max(1, whole_pixels(size.width)),
                      std::max(1, whole_pixels(size.height) + m_menus->bar_height()));
}

// The bar sits above the content and the window grows or shrinks by it, so the content
// keeps its size (a window the desktop sizes, maximized or full screen, keeps its own).
void GtkWindowImpl::set_menu_bar(std::optional<std::vector<MenuEntry>> submenus, MenuActivated on_activate) {
    if (!m_window)
        return;
    // The bar's height is measured on both sides of the change, so adding, replacing and removing
    // share one path: from 0 to 30 the window grows by 30, from 30 to 0 it shrinks by 30, and a
    // new bar of equal height changes nothing.
    const int before = m_menus->bar_height();
    m_menus->set_menu_bar(std::move(submenus), std::move(on_activate));
    const int change = m_menus->bar_height() - before;
    if (change == 0)
        return;
    // The maximum hint includes the bar, so it must be renewed before the resize, or the old
    // maximum could cut the new height short.
    apply_size_constraints();
    if (is_maximized() || is_fullscreen())
        return;
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(m_window), &width, &height);
    gtk_window_resize(GTK_WINDOW(m_window), width, std::max(1, height + change));
}

void GtkWindowImpl::set_outer_position(LogicalPosition position) {
    if (m_window && places_windows(gtk_widget_get_display(m_window)))
        gtk_window_move(GTK_WINDOW(m_window), whole_pixels(position.x), whole_pixels(position.y));
}

// Replaces both minimum edges and leaves the maximum alone; no size lifts the minimum. The values
// are kept even when there is no widget to apply them to.
void GtkWindowImpl::set_min_inner_size(std::optional<LogicalSize> size) {
    m_constraints.min_width = value_or_none(size, &LogicalSize::width);
    m_constraints.min_height = value_or_none(size, &LogicalSize::height);
    apply_size_constraints();
}

void GtkWindowImpl::set_max_inner_size(std::optional<LogicalSize> size) {
    m_constraints.max_width = value_or_none(size, &LogicalSize::width);
    m_constraints.max_height = value_or_none(size, &LogicalSize::height);
    apply_size_constraints();
}

void GtkWindowImpl::set_size_constraints(const SizeConstraints& constraints) {
    m_constraints = constraints;
    apply_size_constraints();
}

// The minimum is the content's size request, so it is an inner size exactly; a window
// that cannot be resized asks for its inner size, because GTK sizes such a window to
// its request and ignores the default size. The maximum is a window-manager hint.
void GtkWindowImpl::apply_size_constraints() {
    if (!m_window || !m_content)
        return;
    int width = -1;
    int height = -1;
    if (!m_resizable && m_inner_size_request) {
        width = whole_pixels(m_inner_size_request->width);
        height = whole_pixels(m_inner_size_request->height);
    } else {
        // -1 leaves an edge without a limit to the content's own request.
        if (m_constraints.min_width)
            width = std::max(0, whole_pixels(*m_constraints.min_width));
        if (m_constraints.min_height)
            height = std::max(0, whole_pixels(*m_constraints.min_height));
    }
    gtk_widget_set_size_request(m_content, width, height);

    GdkGeometry geometry{};
    int mask = 0;
    if (m_resizable && (m_constraints.max_width || m_constraints.max_height)) {
        // An edge without a limit gets X11's largest size (GDK multiplies by the scale, so
        // G_MAXINT would overflow).
        auto limit = [](const std::optional<double>& edge) {
            return edge ? std::clamp(whole_pixels(*edge), 1, int{G_MAXSHORT}) : int{G_MAXSHORT};
        };
        m_hinted_around = around_content();
        auto with_around = [&](const std::optional<double>& edge, int around) {
            return edge ? std::min(limit(edge) + around, int{G_MAXSHORT}) : int{G_MAXSHORT};
        };
        geometry.max_width = with_around(m_constraints.max_width, m_hinted_around.first);
        geometry.max_height = with_around(m_constraints.max_height, m_hinted_around.second);
        mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(m_window), nullptr, &geometry,
                                  static_cast<GdkWindowHints>(mask));
}

// The logical width and height the window uses beyond its content, such as title bar, menu bar and
// shadows. A window allocated 852 by 689 around content of 800 by 600 gives 52 and 89.
std::pair<int, int> GtkWindowImpl::around_content() const {
    const int content_width = gtk_widget_get_allocated_width(m_content);
    const int content_height = gtk_widget_get_allocated_height(m_content);
    // Before the first allocation only the menu bar is known.
    if (!gtk_widget_get_realized(m_window) || content_width <= 1 || content_height <= 1)
        return {0, m_menus->bar_height()};
    // The two allocations can come from different layout passes, and a window briefly smaller than
    // its content must not give a negative amount.
    return {std::max(0, gtk_widget_get_allocated_width(m_window) - content_width),
            std::max(0, gtk_widget_get_allocated_height(m_window) - content_height)};
}

// The window manager's functions (Motif hints on X11): what GTK cannot say with its own
// properties — no maximize, no minimize — is removed here.
void GtkWindowImpl::apply_window_functions() {
    if (!m_window)
        return;
    // There is no native window before realizing; on_realize calls this again once there is one.
    GdkWindow* native = gtk_widget_get_window(m_window);
    if (!native)
        return;
    // To GDK, GDK_FUNC_ALL together with other bits means everything except those bits, so the
    // bits gathered here name what is taken away. A window that may be minimized and closed but
    // not resized loses maximize and resize.
    int excluded = 0;
    if (!m_look.maximizable || !m_resizable)
        excluded |= GDK_FUNC_MAXIMIZE;
    if (!m_look.minimizable)
        excluded |= GDK_FUNC_MINIMIZE;
    if (!m_look.closable)
        excluded |= GDK_FUNC_CLOSE;
    if (!m_resizable)
        excluded |= GDK_FUNC_RESIZE;
    // Set even when nothing is excluded: a window made resizable again must get back the
    // functions an earlier call took away.
    gdk_window_set_functions(native, static_cast<GdkWMFunction>(GDK_FUNC_ALL | excluded));
}

bool GtkWindowImpl::is_visible() const {
    return m_window && gtk_widget_get_visible(m_window);
}

void GtkWindowImpl::set_visible(bool visible) {
    if (!m_window)
        return;
    if (visible)
        gtk_widget_show(m_window);
    else
        gtk_widget_hide(m_window);
}

// Presenting also raises the window and asks for the focus. A window that was told not to accept
// focus, or is not meant to start with it, is only shown.
void GtkWindowImpl::reveal(bool focused) {
    if (!m_window)
        return;
    if (focused && gtk_window_get_accept_focus(GTK_WINDOW(m_window)))
        gtk_window_present(GTK_WINDOW(m_window));
    else
        gtk_widget_show(m_window);
}

bool GtkWindowImpl::is_focused() const {
    return m_window && gtk_window_is_active(GTK_WINDOW(m_window));
}

void GtkWindowImpl::focus() {
    if (!m_window)
        return;
    // Where the client is never told it is minimized, a window it minimized comes back
    // the one way it can.
    if (m_asked_minimized && !places_windows(gtk_widget_get_display(m_window))) {
        set_minimized(false);
        return;
    }
    gtk_window_present(GTK_WINDOW(m_window));
}

bool GtkWindowImpl::is_maximized() const {
    return m_window && gtk_window_is_maximized(GTK_WINDOW(m_window));
}

void GtkWindowImpl::set_maximized(bool maximized) {
    if (!m_window)
        return;
    if (maximized)
        gtk_window_maximize(GTK_WINDOW(m_window));
    else
        gtk_window_unmaximize(GTK_WINDOW(m_window));
}

// m_state is filled by on_window_state, so the answer changes when the window manager reports the
// new state and not as soon as set_minimized returns. is_fullscreen works in the same way.
bool GtkWindowImpl::is_minimized() const {
    return m_window && (m_state & GDK_WINDOW_STATE_ICONIFIED);
}

void GtkWindowImpl::set_minimized(bool minimized) {
    if (!m_window)
        return;
    const bool asked = std::exchange(m_asked_minimized, minimized);
    if (minimized) {
        gtk_window_iconify(GTK_WINDOW(m_window));
        return;
    }
    if (asked && !places_windows(gtk_widget_get_display(m_window)) && gtk_widget_get_visible(m_window)) {
        // A Wayland compositor takes no request to undo a minimize; a window mapped anew
        // is shown in front.
        gtk_widget_hide(m_window);
        gtk_window_present(GTK_WINDOW(m_window));
        return;
    }
    gtk_window_deiconify(GTK_WINDOW(m_window));
}

bool GtkWindowImpl::is_fullscreen() const {
    return m_window && (m_state & GDK_WINDOW_STATE_FULLSCREEN);
}

void GtkWindowImpl::set_fullscreen(bool fullscreen) {
    if (!m_window)
        return;
    if (fullscreen)
        gtk_window_fullscreen(GTK_WINDOW(m_window));
    else
        gtk_window_unfullscreen(GTK_WINDOW(m_window));
}

bool GtkWindowImpl::is_resizable() const {
    return m_resizable;
}

void GtkWindowImpl::set_resizable(bool resizable) {
    m_resizable = resizable;
    if (!m_window)
        return;
    if (!resizable && !m_inner_size_request) {
        const PhysicalSize size = current_inner_size();
        const double scale = scale_factor();
        m_inner_size_request = LogicalSize{to_logical(size.width, scale), to_logical(size.height, scale)};
    }
    // The two calls after this one read the m_resizable stored above. The content's size request
    // switches between a fixed size and a minimum, and the maximize and resize functions are taken
    // away or given back.
    gtk_window_set_resizable(GTK_WINDOW(m_window), resizable);
    apply_size_constraints();
    apply_window_functions();
}

bool GtkWindowImpl::is_decorated() const {
    return m_window && gtk_window_get_decorated(GTK_WINDOW(m_window));
}

void GtkWindowImpl::set_decorations(bool decorations) {
    if (m_window)
        gtk_window_set_decorated(GTK_WINDOW(m_window), decorations);
}

// GTK has no disabled state for a toplevel; an insensitive window still moves, resizes and
// closes through the window manager but its content takes no input, which is what a
// disabled window means to the page.
bool GtkWindowImpl::is_enabled() const {
    return !m_window || gtk_widget_get_sensitive(m_window);
}

void GtkWindowImpl::set_enabled(bool enabled) {
    if (m_window)
        gtk_widget_set_sensitive(m_window, enabled);
}

void GtkWindowImpl::start_dragging() {
    if (m_window)
        begin_move_drag(m_window);
}

// Only a window manager of X11 keeps windows above others on request; a Wayland
// compositor offers clients no such state.
bool GtkWindowImpl::is_always_on_top() const {
    return m_always_on_top && places_windows();
}

void GtkWindowImpl::set_always_on_top(bool on_top) {
    m_always_on_top = on_top;
    if (m_window)
        gtk_window_set_keep_above(GTK_WINDOW(m_window), on_top);
}

// The window's own theme wins over the desktop's. After the widget is gone m_settings is null and
// GTK's default settings answer instead.
std::optional<Theme> GtkWindowImpl::theme() const {
    if (m_theme)
        return m_theme;
    return theme_from_settings(m_settings ? m_settings : gtk_settings_get_default());
}

std::optional<Display> GtkWindowImpl::current_display() const {
    if (!m_window)
        return std::nullopt;
    if (!places_windows(gtk_widget_get_display(m_window))) {
        // The compositor tells which outputs a surface is on, not where it is.
        GdkWindow* native = gtk_widget_get_window(m_window);
        GdkMonitor* monitor =
            native ? gdk_display_get_monitor_at_window(gtk_widget_get_display(m_window), native) : nullptr;
        if (!monitor)
            return primary_display();
        return display_from_monitor(monitor);
    }
    const PhysicalPosition position = outer_position();
    const PhysicalSize size = outer_size();
    const PhysicalPosition centre{position.x + static_cast<int32_t>(size.width / 2),
                                  position.y + static_cast<int32_t>(size.height / 2)};
    return display_containing(list_displays(), centre);
}

void GtkWindowImpl::request_close() {
    if (!m_window)
        return;
    // Raised from the loop, as the close button's request would be.
    auto* request = new CloseRequest{m_alive, this};
    // The request belongs to the source: the last argument deletes it when the source is removed,
    // so the callback must not. The default priority keeps redrawing, which runs at a lower one,
    // from delaying it.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            auto* request = static_cast<CloseRequest*>(data);
            // The window may have gone in two ways since the request was queued: the object
            // deleted, which the flag shows, or only its widget destroyed, which a null m_window
            // shows. The event is only a question to the handler; nothing is closed here.
            if (auto alive = request->alive.lock(); alive && *alive && request->window->m_window)
                request->window->emit(window_event::CloseRequested{});
            return G_SOURCE_REMOVE;
        },
        request, +[](gpointer data) { delete static_cast<CloseRequest*>(data); });
}

// Ends the widget and not this object, which stays with its owner. on_destroy runs inside the GTK
// call, so Destroyed is raised before this returns, and a second call finds no widget and does
// nothing.
void GtkWindowImpl::destroy() {
    if (m_window)
        gtk_widget_destroy(m_window); // "destroy" raises Destroyed
}

gboolean GtkWindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    // The shell decides; GTK never closes the window by itself.
    guard("delete-event", [&] { static_cast<GtkWindowImpl*>(self)->emit(window_event::CloseRequested{}); });
    // TRUE stops GTK's default answer to this event, which is to destroy the window.
    return TRUE;
}

void GtkWindowImpl::on_destroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    guard("destroy", [&] {
        // The getters still read the live widget here. Once m_window is null they answer from
        // these three fields, so the saving has to come first.
        window->m_last_size = window->current_inner_size();
        window->m_last_position = window->outer_position();
        window->m_last_scale = static_cast<int>(window->scale_factor());
        // Needs the widget pointers to find the handlers, so it must run before they are cleared
        // below.
        window->disconnect_all();
        if (window->m_menus)
            window->m_menus->detach();
        window->m_window = nullptr;
        window->m_box = nullptr;
        window->m_content = nullptr;
        window->m_header_bar = nullptr;
        window->m_drag_area = nullptr;
        window->m_area = nullptr;
        // Raised last, when the pointers are already null, so a handler that calls back into the
        // window meets the same empty shell as any later caller.
        window->emit(window_event::Destroyed{});
    });
}

gboolean GtkWindowImpl::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    guard("configure-event", [&] {
        // This signal also comes for changes of size alone, so the position is compared before
        // Moved is raised. Sizes are left to on_content_allocate, which sees the content and not
        // the whole window.
        const PhysicalPosition position = window->outer_position();
        if (window->m_last_position != position) {
            window->m_last_position = position;
            window->emit(window_event::Moved{position});
        }
    });
    return FALSE;
}

void GtkWindowImpl::on_content_allocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    guard("size-allocate", [&] {
        if (!window->m_window)
            return;
        const double scale = window->scale_factor();
        const PhysicalSize size{to_physical_length(allocation->width, scale),
                                to_physical_length(allocation->height, scale)};
        // A maximum size stays the content's when what surrounds it changes.
        if ((window->m_constraints.max_width || window->m_constraints.max_height) &&
            window->around_content() != window->m_hinted_around)
            window->apply_size_constraints();
        // Layout can run again without a new size, and that raises nothing. The comparison is in
        // physical pixels, so content that stays 800 by 600 while the scale goes from 1 to 2 does
        // count as resized, to 1600 by 1200.
        if (window->m_last_size != size) {
            window->m_last_size = size;
            window->emit(window_event::Resized{size});
        }
    });
}

gboolean GtkWindowImpl::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    window->m_asked_minimized = false;
    guard("focus-in-event", [&] { window->emit(window_event::Focused{true}); });
    return FALSE;
}

gboolean GtkWindowImpl::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self) {
    guard("focus-out-event", [&] { static_cast<GtkWindowImpl*>(self)->emit(window_event::Focused{false}); });
    return FALSE;
}

gboolean GtkWindowImpl::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    // The whole new state is copied, not just the changed bits, so a missed or repeated event
    // cannot leave the flags out of step.
    static_cast<GtkWindowImpl*>(self)->m_state = event->new_window_state;
    return FALSE;
}

void GtkWindowImpl::on_scale_factor(GObject*, GParamSpec*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    guard("notify::scale-factor", [&] {
        if (!window->m_window)
            return;
        const int scale = gtk_widget_get_scale_factor(window->m_window);
        if (scale == window->m_last_scale)
            return;
        // Stored before emitting, and used by scale_factor after the widget is gone. The event
        // carries the inner size worked out with the new scale, so the handler need not ask for
        // it.
        window->m_last_scale = scale;
        window->emit(
            window_event::ScaleFactorChanged{static_cast<double>(scale), window->current_inner_size()});
    });
}

void GtkWindowImpl::on_theme_setting(GObject*, GParamSpec*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    guard("theme setting", [&] {
        if (window->m_theme)
            return; // a window with its own theme keeps it
        // Two settings lead here, and a new theme name may still be of the same light or dark
        // kind. Only a change between the kinds goes on to the handler.
        const Theme theme = theme_from_settings(window->m_settings);
        if (theme == window->m_last_theme)
            return;
        window->m_last_theme = theme;
        window->emit(window_event::ThemeChanged{theme});
    });
}

// What lives on the native window and not in GTK's own state goes again onto each new one.
void GtkWindowImpl::on_realize(GtkWidget*, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    guard("realize", [&] {
        window->apply_window_functions();
        // A new native window already shows the default cursor, so only another icon or a hidden
        // cursor has to be set again.
        if (window->m_cursor_icon != CursorIcon::Default || !window->m_cursor_visible)
            window->apply_cursor();
    });
}

gboolean GtkWindowImpl::on_header_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* window = static_cast<GtkWindowImpl*>(self);
    return guard_or("button-press-event", FALSE, [&]() -> gboolean {
        if (!window->m_window || event->button != GDK_BUTTON_PRIMARY)
            return FALSE;
        // GDK sends this after the ordinary second press. It is consumed even when the window may
        // not be maximized, so a double click never falls through to other handlers.
        if (event->type == GDK_2BUTTON_PRESS) {
            if (window->m_look.maximizable && window->m_resizable)
                window->set_maximized(!window->is_maximized());
            return TRUE;
        }
        // What is left here is a release or a triple click, which must not start a move.
        if (event->type != GDK_BUTTON_PRESS)
            return FALSE;
        // Unlike start_dragging, this has the real event at hand, so the button, screen position
        // and time come from it, and the window manager can match the move to that press.
        gtk_window_begin_move_drag(GTK_WINDOW(window->m_window), static_cast<int>(event->button),
                                   static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                                   event->time);
        return TRUE;
    });
}

} // namespace orvane::platform::gtk

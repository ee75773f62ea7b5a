/*
 * Wraps one WebKitGTK web view, from its settings, scripts and URL schemes to its teardown. create
 * builds the widget with its signals and helpers, places it in a window's area, and starts the
 * first load last. From then on WebKit's signals drive the static callbacks, which get the wrapper
 * as user data, record which document is committed, and pass events to the caller's handlers.
 * m_view doubles as the liveness flag: once the widget is destroyed it is null, and operations on
 * the page do nothing or report an error.
 */
#include "platform/gtk/gtk_webview.h"

#include "platform/gtk/conversions.h"
#include "platform/gtk/first_commit_hold.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/guard.h"
#include "platform/gtk/key_binding_widget.h"
#include "platform/gtk/scheme_request.h"
#include "platform/gtk/scheme_responder.h"
#include "platform/gtk/scheme_router.h"
#include "platform/gtk/shell_pages.h"
#include "platform/gtk/web_context_pool.h"
#include "platform/gtk/webview_area.h"
#include "platform/gtk/webview_print.h"

#include <utility>

namespace orvane::platform::gtk {

namespace {

// Pages post to this name under window.webkit.messageHandlers. connect_signals spells it again in
// the signal detail "script-message-received::ipc", so the two must change together.
constexpr const char* kScriptMessageHandler = "ipc";

// "scheme://authority" of an absolute URL: everything before the path.
std::string_view origin_text(std::string_view url) {
    const size_t scheme_end = url.find("://");
    // A URL without "://", such as about:blank, is its own origin here, so it matches only an
    // identical text.
    if (scheme_end == std::string_view::npos)
        return url;
    return url.substr(0, url.find('/', scheme_end + 3));
}

// Compares spelling only: nothing is normalised, so letter case or an explicitly written default
// port makes two origins differ.
bool same_origin_text(std::string_view a, std::string_view b) {
    return origin_text(a) == origin_text(b);
}

// The size the view is placed against; a view in no area (never the case for a live
// view) places against nothing.
LogicalSize area_of(GtkWidget* view) {
    GtkWidget* area = gtk_widget_get_parent(view);
    return area ? webview_area_size(area) : LogicalSize{};
}

} // namespace

// Only stores what it is given. The object has no widget until create fills it in, which is why
// the destructor tests m_view, m_outbox and m_content_manager.
GtkWebViewImpl::GtkWebViewImpl(WebViewHandlers handlers, std::shared_ptr<MainQueue> queue,
                               std::shared_ptr<WebViewRegistry> registry)
    : m_handlers(std::move(handlers)), m_queue(std::move(queue)), m_registry(std::move(registry)) {}

Result<std::unique_ptr<GtkWebViewImpl>>
GtkWebViewImpl::create(GtkWindowImpl& window, const WebViewAttributes& attributes, WebViewHandlers handlers,
                       WebContextPool& contexts, std::shared_ptr<MainQueue> queue,
                       std::shared_ptr<WebViewRegistry> registry) {
    // The checks that can fail come before anything is built, so an early return leaves nothing to
    // undo.
    GtkWidget* area = window.webview_area();
    if (!area)
        return make_error("the window is destroyed");
    auto context = TRY(contexts.context_for(attributes));

    // The drag and drop handler belongs to the drop target, not to m_handlers, so it is taken out
    // before the rest of the struct is moved into the view.
    FileDropTarget::Handler on_drag_drop = std::exchange(handlers.on_drag_drop, nullptr);
    // registry is copied, not moved, because it is used again below once the widget exists.
    std::unique_ptr<GtkWebViewImpl> view(new GtkWebViewImpl(std::move(handlers), std::move(queue), registry));
    view->m_context = context;
    view->m_transparent = attributes.transparent;

    view->m_content_manager = adopt_object(webkit_user_content_manager_new());
    // The shell's own pages get no page script: no bridge, no invoke key.
    static const char* const kNotInShellPages[] = {kShellPagePattern, nullptr};
    for (const auto& script : attributes.user_scripts) {
        // Injection at document start runs these scripts before the page's own. The null allow
        // list means every URL, less those matching the block list.
        WebKitUserScript* user_script =
            webkit_user_script_new(script.source.c_str(),
                                   script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                          : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, kNotInShellPages);
        webkit_user_content_manager_add_script(view->m_content_manager.get(), user_script);
        // The content manager holds its own reference to the script, so the one from the
        // constructor is dropped here.
        webkit_user_script_unref(user_script);
    }
    if (attributes.script_message_handler)
        webkit_user_content_manager_register_script_message_handler(view->m_content_manager.get(),
                                                                    kScriptMessageHandler);

    // The scheme is set up on the context, while m_schemes records that this view asked for it;
    // handle_scheme_request turns away a scheme that is not in the set.
    for (const auto& scheme : attributes.custom_schemes) {
        context->ensure_scheme(scheme);
        view->m_schemes.insert(scheme);
    }

    auto settings = adopt_object(webkit_settings_new());
    // Enabling media streams only makes capture available to pages; on_permission_request still
    // decides each request. Likewise scripts may ask for windows without a user gesture, but
    // on_decide_policy and on_create open none.
    g_object_set(settings.get(), "enable-javascript", !attributes.javascript_disabled,
                 "enable-developer-extras", FALSE, "enable-media-stream", TRUE,
                 "javascript-can-open-windows-automatically", TRUE, nullptr);
    if (attributes.user_agent)
        webkit_settings_set_user_agent(settings.get(), attributes.user_agent->c_str());

    KeyBindingWidgetWatch key_widget;
    // The context and the content manager are construct-only properties of a web view, so both
    // must be complete enough to hand over here and cannot be exchanged later.
    GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context->native(),
                                                "user-content-manager", view->m_content_manager.get(),
                                                "settings", settings.get(), nullptr));
    key_widget.release_with(WEBKIT_WEB_VIEW(widget));
    // m_view_ref keeps the object itself for the wrapper's lifetime, even after GTK has destroyed
    // the widget. m_view is the same pointer, but is set to null at that moment.
    view->m_view_ref = ref_object(WEBKIT_WEB_VIEW(widget));
    view->m_view = view->m_view_ref.get();
    view->m_outbox = std::make_shared<ScriptOutbox>(view->m_view);

    // Transparency wins when a background colour is given as well. With neither, WebKit's default
    // stays.
    if (attributes.transparent || attributes.background_color) {
        const GdkRGBA colour =
            attributes.transparent ? GdkRGBA{0, 0, 0, 0} : to_gdk_rgba(*attributes.background_color);
        webkit_web_view_set_background_color(view->m_view, &colour);
    }

    view->connect_signals();
    // Must exist before the first load: on_load_changed uses m_recovery without a null test when a
    // document commits.
    view->m_recovery = std::make_unique<PageRecovery>(view->m_view);
    view->m_drop_target.attach(widget, attributes.drag_drop, std::move(on_drag_drop));
    // The registry gets a bare pointer to this wrapper, so both on_destroy and the destructor have
    // to remove the entry.
    registry->add(view->m_view, view.get());
    // Bounds are given against the window as it is now.
    webview_area_add(area, widget,
                     WebViewPlacement(attributes.bounds, attributes.auto_resize, webview_area_size(area)));
    gtk_widget_show(widget);
    if (attributes.focus)
        gtk_widget_grab_focus(widget);
    // The load comes last so that its signals find everything in place. An empty URL loads nothing
    // and therefore takes no hold, since no commit would come to end it.
    if (!attributes.url.empty()) {
        hold_until_first_commit(view->m_view);
        webkit_web_view_load_uri(view->m_view, attributes.url.c_str());
    }
    return view;
}

// Runs in two situations. If the widget still lives, it is taken down here; if GTK destroyed it
// first, on_destroy has already cleared m_view and the last block is skipped. The content manager
// can outlive this object, so its handler is disconnected in either case.
GtkWebViewImpl::~GtkWebViewImpl() {
    m_drop_target.detach();
    m_recovery.reset();
    if (m_content_manager)
        g_signal_handlers_disconnect_by_data(m_content_manager.get(), this);
    if (m_outbox)
        m_outbox->detach();
    if (m_view) {
        // gtk_widget_destroy emits "destroy", which would call on_destroy on an object already
        // being torn down. Disconnecting first prevents that, and the registry entry goes while
        // m_view still names it.
        disconnect_signals();
        m_registry->remove(m_view);
        GtkWidget* widget = GTK_WIDGET(m_view);
        m_view = nullptr;
        gtk_widget_destroy(widget);
    }
}

// Every handler is connected with `this` as its data, which is what lets disconnect_signals remove
// them all by data. A handler connected with other data would stay behind.
void GtkWebViewImpl::connect_signals() {
    g_signal_connect(m_view, "destroy", G_CALLBACK(&GtkWebViewImpl::on_destroy), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&GtkWebViewImpl::on_decide_policy), this);
    g_signal_connect(m_view, "create", G_CALLBACK(&GtkWebViewImpl::on_create), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&GtkWebViewImpl::on_load_changed), this);
    g_signal_connect(m_view, "notify::uri", G_CALLBACK(&GtkWebViewImpl::on_uri_changed), this);
    g_signal_connect(m_view, "permission-request", G_CALLBACK(&GtkWebViewImpl::on_permission_request), this);
    g_signal_connect(m_view, "script-dialog", G_CALLBACK(&GtkWebViewImpl::on_script_dialog), this);
    // Script messages are emitted by the content manager, not by the view, so this connection has
    // to be undone on that object separately.
    g_signal_connect(m_content_manager.get(), "script-message-received::ipc",
                     G_CALLBACK(&GtkWebViewImpl::on_script_message), this);
}

// Needs m_view to be still set, so callers clear it only afterwards.
void GtkWebViewImpl::disconnect_signals() {
    if (m_view)
        g_signal_handlers_disconnect_by_data(m_view, this);
    if (m_content_manager)
        g_signal_handlers_disconnect_by_data(m_content_manager.get(), this);
}

std::string GtkWebViewImpl::url() const {
    return m_view ? to_string(webkit_web_view_get_uri(m_view)) : std::string();
}

void GtkWebViewImpl::load_url(const std::string& url) {
    if (!m_view)
        return;
    // Waiting scripts were meant for the present document. They are flushed before the load
    // because on_load_changed drops whatever still waits once the next document commits.
    m_outbox->flush();
    webkit_web_view_load_uri(m_view, url.c_str());
}

void GtkWebViewImpl::reload() {
    if (!m_view)
        return;
    // A reload commits a new document too, so waiting scripts are flushed as in load_url.
    m_outbox->flush();
    webkit_web_view_reload(m_view);
}

// A script for a destroyed view is dropped silently; the caller gets no error.
void GtkWebViewImpl::evaluate_script(const std::string& script) {
    if (m_view)
        m_outbox->evaluate(script);
}

void GtkWebViewImpl::queue_script(const std::string& script) {
    if (m_view)
        m_outbox->queue(script);
}

void GtkWebViewImpl::focus() {
    if (m_view)
        gtk_widget_grab_focus(GTK_WIDGET(m_view));
}

// Zero, negative and NaN factors are ignored, leaving the current zoom as it is.
void GtkWebViewImpl::set_zoom(double factor) {
    if (m_view && factor > 0)
        webkit_web_view_set_zoom_level(m_view, factor);
}

PhysicalRect GtkWebViewImpl::bounds() const {
    if (!m_view)
        return {};
    GtkWidget* widget = GTK_WIDGET(m_view);
    const GdkRectangle place = webview_layout(widget);
    const double scale = gtk_widget_get_scale_factor(widget);
    return {{to_physical(place.x, scale), to_physical(place.y, scale)},
            {to_physical_length(place.width, scale), to_physical_length(place.height, scale)}};
}

void GtkWebViewImpl::set_position(LogicalPosition position) {
    if (!m_view)
        return;
    GtkWidget* widget = GTK_WIDGET(m_view);
    // The placement is only data: it is changed against the area's present size, and the widget
    // does not follow until the relayout below. set_size and set_auto_resize work in the same two
    // steps.
    webview_placement(widget).move(position, area_of(widget));
    webview_area_relayout(widget);
}

void GtkWebViewImpl::set_size(LogicalSize size) {
    if (!m_view)
        return;
    GtkWidget* widget = GTK_WIDGET(m_view);
    webview_placement(widget).resize(size, area_of(widget));
    webview_area_relayout(widget);
}

void GtkWebViewImpl::set_auto_resize(bool auto_resize) {
    if (!m_view)
        return;
    GtkWidget* widget = GTK_WIDGET(m_view);
    webview_placement(widget).set_auto_resize(auto_resize, area_of(widget));
    webview_area_relayout(widget);
}

// Reports the widget's own flag, so a view counts as visible even while its window is hidden.
bool GtkWebViewImpl::is_visible() const {
    return m_view && gtk_widget_get_visible(GTK_WIDGET(m_view));
}

void GtkWebViewImpl::set_visible(bool visible) {
    if (!m_view)
        return;
    if (visible)
        gtk_widget_show(GTK_WIDGET(m_view));
    else
        gtk_widget_hide(GTK_WIDGET(m_view));
}

// An empty colour goes back to the background for the mode chosen at creation: clear for a
// transparent view, white otherwise. A given colour overrides even a transparent view.
void GtkWebViewImpl::set_background_color(std::optional<Rgba> colour) {
    if (!m_view)
        return;
    // WebKit's own default is opaque white.
    const GdkRGBA rgba = colour          ? to_gdk_rgba(*colour)
                         : m_transparent ? GdkRGBA{0, 0, 0, 0}
                                         : GdkRGBA{1, 1, 1, 1};
    webkit_web_view_set_background_color(m_view, &rgba);
}

// `done` is called before returning if the view is gone, otherwise later from the main loop. The
// callback uses nothing of this object, so the view may be destroyed meanwhile. Views sharing the
// same data manager lose their data too.
void GtkWebViewImpl::clear_browsing_data(std::function<void(Result<void>)> done) {
    if (!m_view)
        return done(make_error("the web view is destroyed"));
    using Done = std::function<void(Result<void>)>;
    WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(m_view);
    // A timespan of 0 clears data of any age.
    webkit_website_data_manager_clear(
        manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the heap copy allocated for the call, so it is freed on every way out of
            // the callback.
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            GError* raw = nullptr;
            const bool cleared =
                webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &raw);
            GErrorPtr error(raw);
            guard("website data cleared", [&] {
                if (cleared)
                    (*done)({});
                else
                    (*done)(make_error(error ? error->message : "clearing the website data failed"));
            });
        },
        new Done(std::move(done)));
}

void GtkWebViewImpl::print() {
    if (m_view)
        open_print_dialog(m_view);
}

Result<void> GtkWebViewImpl::reparent(Window& window) {
    auto* host = dynamic_cast<GtkWindowImpl*>(&window);
    if (!host)
        return make_error("the window was not made by the GTK backend");
    if (!host->webview_area())
        return make_error("the window is destroyed");
    if (!m_view)
        return make_error("the web view is destroyed");
    // The same widget changes areas, so m_view, the signal connections and the registry entry stay
    // valid and nothing is connected again.
    webview_area_move(GTK_WIDGET(m_view), host->webview_area());
    return {};
}

// No path may leave the request unanswered, or the page would wait on it: each one either fails it
// here or passes it to the handler with a responder.
void GtkWebViewImpl::handle_scheme_request(WebKitURISchemeRequest* request) {
    const std::string scheme = to_string(webkit_uri_scheme_request_get_scheme(request));
    if (!m_schemes.contains(scheme) || !m_handlers.on_scheme_request) {
        fail_scheme_request(request, "no web view serves this scheme");
        return;
    }
    auto incoming = read_scheme_request(request);
    if (!incoming) {
        fail_scheme_request(request, incoming.error().message.c_str());
        return;
    }
    SchemeResponder responder = make_scheme_responder(m_queue, request);
    guard("a scheme request handler",
          [&] { m_handlers.on_scheme_request(std::move(*incoming), std::move(responder)); });
}

// Reached when GTK destroys the widget from outside, for example along with its window. The
// wrapper lives on with a null m_view. Disconnecting and leaving the registry both need the old
// pointer, so it is cleared after them.
void GtkWebViewImpl::on_destroy(GtkWidget*, gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    guard("destroy", [&] {
        view->m_drop_target.detach();
        if (view->m_recovery)
            view->m_recovery->detach();
        view->disconnect_signals();
        view->m_registry->remove(view->m_view);
        view->m_view = nullptr;
        if (view->m_outbox)
            view->m_outbox->detach();
    });
}

gboolean GtkWebViewImpl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    // TRUE tells WebKit the decision has been made here; FALSE leaves it to WebKit's default
    // handling.
    return guard_or("decide-policy", FALSE, [&]() -> gboolean {
        switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const std::string url =
                to_string(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
            // Without a navigation handler every navigation goes ahead.
            bool allow = true;
            if (view->m_handlers.on_navigation)
                allow = guard_or("a navigation handler", true,
                                 [&] { return view->m_handlers.on_navigation(url); });
            // The handler may have caused the widget to be destroyed, hence the new test of m_view
            // before its hold is released.
            if (allow) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
                // A refused first load never commits.
                if (view->m_view)
                    release_first_commit_hold(view->m_view);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            // No new-window handler: `window.open` and targeted links open nothing.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        // Response decisions end up here.
        default:
            return FALSE;
        }
    });
}

// A null widget tells WebKit that no view was made for the new window.
GtkWidget* GtkWebViewImpl::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

void GtkWebViewImpl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    guard("load-changed", [&] {
        if (!view->m_view)
            return;
        std::optional<PageLoadState> state;
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            // From here until the commit the view's URI may name the coming page while the old
            // document is still shown, so m_document_url is left alone.
            view->m_provisional = true;
            state = PageLoadState::Started;
            break;
        case WEBKIT_LOAD_COMMITTED:
            view->m_provisional = false;
            view->m_document_url = view->url();
            // What still waits was written for the document that just went.
            view->m_outbox->drop_waiting();
            view->m_recovery->committed(view->m_document_url);
            state = PageLoadState::Committed;
            break;
        case WEBKIT_LOAD_FINISHED:
            // A failed load also ends with this event, without a commit. Clearing the flag here
            // keeps it from sticking, and m_document_url still names the document that stayed.
            view->m_provisional = false;
            state = PageLoadState::Finished;
            break;
        // A redirect leaves `state` empty, so the page load handler is not called for it.
        default:
            break;
        }
        if (state && view->m_handlers.on_page_load)
            view->m_handlers.on_page_load(*state, view->url());
    });
}

void GtkWebViewImpl::on_uri_changed(WebKitWebView*, GParamSpec*, gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    guard("notify::uri", [&] {
        // A history change inside the document (pushState, a fragment) moves its URL without
        // a load; while a load is pending the URI names a document that is not there yet.
        if (!view->m_view || view->m_provisional)
            return;
        std::string url = view->url();
        if (same_origin_text(url, view->m_document_url))
            view->m_document_url = std::move(url);
    });
}

gboolean GtkWebViewImpl::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                               gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    // Camera and microphone go to pages the shell trusts (the handler decides, by the
    // committed top document); nothing else is granted.
    const bool allow = guard_or("permission-request", false, [&] {
        return WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) && view->m_view && !view->m_provisional &&
               view->m_handlers.on_user_media && view->m_handlers.on_user_media(view->m_document_url);
    });
    // Every request is answered one way or the other. Denial also covers a request made while a
    // load is pending and a view without an on_user_media handler.
    if (allow)
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
    return TRUE;
}

gboolean GtkWebViewImpl::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    // alert, confirm and prompt show nothing (confirm answers false, prompt null); leaving
    // a page is never held up by a before-unload question.
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    // TRUE marks the dialog as handled, which keeps WebKit from showing its own.
    return TRUE;
}

void GtkWebViewImpl::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                       gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    guard("script-message-received", [&] {
        if (!view->m_view || !view->m_handlers.on_script_message)
            return;
        // The value is borrowed from `result` and must not be released here.
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        // A string arrives as it is, anything else as JSON: 'hi' gives hi, and the object {a: 1}
        // gives {"a":1}, the same body as a page posting that JSON as a string.
        std::string body = jsc_value_is_string(value) ? take_string(jsc_value_to_string(value))
                                                      : take_string(jsc_value_to_json(value, 0));
        // WebKitGTK does not say which frame posted; the committed top document stands for
        // it (never the URL of a load still pending, which the sender is not).
        view->m_handlers.on_script_message(std::move(body), view->m_document_url);
    });
}

} // namespace orvane::platform::gtk

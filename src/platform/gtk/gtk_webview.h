#pragma once

// WebKitWebView behind the platform `WebView` interface. Main thread only.
//
// The web view owns its widget and destroys it with itself; when GTK destroys the widget
// first (its window went), the view stays as an empty shell whose calls do nothing.

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_queue.h"
#include "platform/platform.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <set>
#include <string>

namespace orvane::platform::gtk {

class GtkWindowImpl;
class WebContext;
class WebContextPool;
class WebViewRegistry;

class GtkWebViewImpl final : public WebView {
  public:
    // Makes the view in the context `attributes` call for and puts it in `window`, which
    // must not hold one yet. Until the view is destroyed, `registry` routes its custom-scheme
    // requests to it.
    static Result<std::unique_ptr<GtkWebViewImpl>> create(GtkWindowImpl& window,
                                                          const WebViewAttributes& attributes,
                                                          WebViewHandlers handlers, WebContextPool& contexts,
                                                          std::shared_ptr<MainQueue> queue,
                                                          std::shared_ptr<WebViewRegistry> registry);
    ~GtkWebViewImpl() override;

    GtkWebViewImpl(const GtkWebViewImpl&) = delete;
    GtkWebViewImpl& operator=(const GtkWebViewImpl&) = delete;

    std::string url() const override;
    void load_url(const std::string& url) override;
    void reload() override;
    void evaluate_script(const std::string& script) override;
    void focus() override;
    void set_zoom(double factor) override;

    // A request to one of the context's custom schemes made by this web view. The request
    // is answered, now or later, whatever the handler does.
    void handle_scheme_request(WebKitURISchemeRequest* request);

  private:
    GtkWebViewImpl(WebViewHandlers handlers, std::shared_ptr<MainQueue> queue,
                   std::shared_ptr<WebViewRegistry> registry);
    bool alive() const { return m_view != nullptr; }
    void connect_signals();
    void disconnect_signals();
    bool emit_drag(const DragDropEvent& event);
    PhysicalPosition drag_position(int x, int y) const;
    void reset_drag();
    void flush_pending_leave();

    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                     gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer self);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
    static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer self);
    static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, int x, int y, guint time, gpointer self);
    static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
    static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, int x, int y, guint time, gpointer self);
    static void on_drag_data_received(GtkWidget*, GdkDragContext*, int x, int y, GtkSelectionData*,
                                      guint info, guint time, gpointer self);
    static gboolean on_pending_leave(gpointer self);

    // A drag of files over the view. Paths arrive asynchronously after the first motion;
    // until then the drag is `Requesting`. `Shell` means the shell took the drag (the page
    // sees none of it); `Page` means the handler declined and WebKit gets later events;
    // `Ignored` is a URI list without local files, left to WebKit without events.
    enum class DragPhase { None, Requesting, Shell, Page, Ignored };
    struct DragState {
        GdkDragContext* context = nullptr; // identity only; valid while the drag lasts
        DragPhase phase = DragPhase::None;
        std::vector<std::string> paths;
        PhysicalPosition position;
        bool drop_pending = false;
        guint drop_time = 0;
        guint leave_source = 0;
    };

    WebViewHandlers m_handlers;
    std::shared_ptr<MainQueue> m_queue;
    std::shared_ptr<WebViewRegistry> m_registry;
    std::shared_ptr<WebContext> m_context;
    GObjectPtr<WebKitUserContentManager> m_content_manager;
    GObjectPtr<WebKitWebView> m_view_ref; // keeps the object valid after GTK destroys it
    WebKitWebView* m_view = nullptr;      // null once the widget is destroyed
    std::set<std::string> m_schemes;
    bool m_drag_drop = true;
    bool m_zoom_hotkeys = false;
    DragState m_drag;
    // A drag that ended before its paths arrived: the late data is the shell's, not WebKit's.
    GdkDragContext* m_abandoned_drag = nullptr;
};

} // namespace orvane::platform::gtk

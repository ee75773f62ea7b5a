#pragma once

// WebKitWebView behind the platform `WebView` interface. Main thread only.
//
// The web view owns its widget and destroys it with itself; when GTK destroys the widget
// first (its window went), the view stays as an empty shell whose calls do nothing.

#include "platform/gtk/file_drop_target.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/main_queue.h"
#include "platform/gtk/page_recovery.h"
#include "platform/gtk/script_outbox.h"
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
    // Makes the view in the context `attributes` call for and puts it in `window`'s web
    // view area at `attributes.bounds`. Until the view is destroyed, `registry` routes its
    // custom-scheme requests to it.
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
    void queue_script(const std::string& script) override;
    void focus() override;
    void set_zoom(double factor) override;
    PhysicalRect bounds() const override;
    void set_position(LogicalPosition position) override;
    void set_size(LogicalSize size) override;
    void set_auto_resize(bool auto_resize) override;
    bool is_visible() const override;
    void set_visible(bool visible) override;
    void set_background_color(std::optional<Rgba> colour) override;
    void clear_browsing_data(std::function<void(Result<void>)> done) override;
    void print() override;
    Result<void> reparent(Window& window) override;
    void execute_editing_command(EditingCommand command) override;

    // A request to one of the context's custom schemes made by this web view. The request
    // is answered, now or later, whatever the handler does.
    void handle_scheme_request(WebKitURISchemeRequest* request);

  private:
    GtkWebViewImpl(WebViewHandlers handlers, std::shared_ptr<MainQueue> queue,
                   std::shared_ptr<WebViewRegistry> registry);
    void connect_signals();
    void disconnect_signals();

    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                     gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static void on_uri_changed(WebKitWebView*, GParamSpec*, gpointer self);
    static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer self);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);

    WebViewHandlers m_handlers; // all but on_drag_drop, which the drop target holds
    std::shared_ptr<MainQueue> m_queue;
    std::shared_ptr<WebViewRegistry> m_registry;
    std::shared_ptr<WebContext> m_context;
    GObjectPtr<WebKitUserContentManager> m_content_manager;
    GObjectPtr<WebKitWebView> m_view_ref; // keeps the object valid after GTK destroys it
    WebKitWebView* m_view = nullptr;      // null once the widget is destroyed
    std::shared_ptr<ScriptOutbox> m_outbox;
    std::set<std::string> m_schemes;
    bool m_transparent = false;
    // A load is asked for and its document has not committed yet.
    bool m_provisional = false;
    // The URL of the document the top frame shows now.
    std::string m_document_url;
    FileDropTarget m_drop_target;
    std::unique_ptr<PageRecovery> m_recovery;
};

} // namespace orvane::platform::gtk

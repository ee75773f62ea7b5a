#include "platform/gtk/gtk_platform.h"

#include "platform/gtk/application_instance.h"
#include "platform/gtk/desktop.h"
#include "platform/gtk/file_manager_bus.h"
#include "platform/gtk/gtk_webview.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/guard.h"
#include "platform/gtk/main_queue.h"
#include "platform/gtk/notification_bus.h"
#include "platform/gtk/scheme_router.h"
#include "platform/gtk/session_bus.h"
#include "platform/gtk/unsupported_settings.h"
#include "platform/gtk/web_context_pool.h"
#include "platform/process_launcher.h"
#include "support/fatal.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <thread>

namespace orvane::platform {

namespace gtk {
namespace {

struct MainLoopUnref {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

class GtkPlatform final : public Platform {
  public:
    GtkPlatform()
        : m_queue(MainQueue::create()), m_registry(std::make_shared<WebViewRegistry>()),
          m_contexts(m_registry) {}

    ~GtkPlatform() override { m_queue->close(); }

    void connect_ahead(GObjectPtr<GDBusConnection> bus) { m_instance.connect_ahead(std::move(bus)); }

    void post(Task task) override { m_queue->post(std::move(task)); }
    bool is_main_thread() const override { return m_queue->is_main_thread(); }

    int run(LoopHandlers handlers) override {
        require_main_thread("Platform::run");
        m_handlers = std::move(handlers);
        m_loop.reset(g_main_loop_new(nullptr, FALSE));
        m_exit_code = 0;
        // The first iteration: a high-priority idle runs before any other pending work.
        g_idle_add_full(G_PRIORITY_HIGH, &GtkPlatform::on_first_iteration, this, nullptr);
        g_main_loop_run(m_loop.get());
        m_loop.reset();
        // URLs a later launch hands over are this loop's to open; once it has ended, the
        // next process (a relaunch) takes the instance over.
        m_instance.release();
        m_exit_requested = false;
        m_queue->hold(false);
        return m_exit_code;
    }

    void exit(int code) override {
        require_main_thread("Platform::exit");
        m_exit_code = code;
        m_exit_requested = true;
        if (m_loop) {
            m_queue->hold(true);
            g_main_loop_quit(m_loop.get());
        }
    }

    // polkit's pkexec stands in for the system's script runner of macOS.
    PrivilegedRunner& privileged_runner() override { return *m_privileged_runner; }

    std::vector<Display> displays() const override { return list_displays(); }
    std::optional<Display> primary_display() const override { return gtk::primary_display(); }
    PhysicalPosition cursor_position() const override { return gtk::cursor_position(); }
    std::optional<Theme> system_theme() const override {
        return theme_from_settings(gtk_settings_get_default());
    }

    Result<std::string> web_engine_version() const override {
        const guint major = webkit_get_major_version();
        if (major == 0)
            return make_error("failed to get WebKit version");
        return std::to_string(major) + "." + std::to_string(webkit_get_minor_version()) + "." +
               std::to_string(webkit_get_micro_version());
    }

    std::vector<DataStoreId> data_store_identifiers() const override {
        return m_contexts.data_store_identifiers();
    }
    Result<void> remove_data_store(const DataStoreId& id) override {
        require_main_thread("Platform::remove_data_store");
        return m_contexts.remove_data_store(id);
    }

    // WebKit starts a context's network process for its first request; a DNS prefetch of
    // the page's host is one that starts it now, and resolves the name on the way.
    void prepare_webview(const WebViewAttributes& attributes) override {
        require_main_thread("Platform::prepare_webview");
        auto context = m_contexts.context_for(attributes);
        if (!context)
            return; // creating the web view reports it
        GUri* uri = g_uri_parse(attributes.url.c_str(), G_URI_FLAGS_NONE, nullptr);
        if (!uri)
            return;
        const char* scheme = g_uri_get_scheme(uri);
        const char* host = g_uri_get_host(uri);
        if ((g_str_equal(scheme, "http") || g_str_equal(scheme, "https")) && host && *host)
            webkit_web_context_prefetch_dns((*context)->native(), host);
        g_uri_unref(uri);
    }

    Result<std::unique_ptr<Window>> create_window(const WindowAttributes& attributes,
                                                  WindowHandlers handlers) override {
        require_main_thread("Platform::create_window");
        auto window = TRY(GtkWindowImpl::create(m_next_window_id++, attributes, std::move(handlers)));
        declare_unsupported(unsupported_settings(attributes));
        return std::unique_ptr<Window>(std::move(window));
    }

    Result<std::unique_ptr<WebView>> create_webview(Window& window, const WebViewAttributes& attributes,
                                                    WebViewHandlers handlers) override {
        require_main_thread("Platform::create_webview");
        auto* native = dynamic_cast<GtkWindowImpl*>(&window);
        if (!native)
            return make_error("the window was not made by the GTK backend");
        auto view = TRY(GtkWebViewImpl::create(*native, attributes, std::move(handlers), m_contexts, m_queue,
                                               m_registry));
        declare_unsupported(unsupported_settings(attributes));
        return std::unique_ptr<WebView>(std::move(view));
    }

    NotificationCenter& notification_center() override { return m_notifications; }
    Launcher& launcher() override { return m_launcher; }
    FileManager& file_manager() override { return m_file_manager; }
    SingleInstance& single_instance() override { return m_instance; }

  private:
    // A batch of URLs to open reaches the loop as a task, so one that comes with the
    // claim, before the loop runs, is opened once it does.
    void deliver_urls(std::vector<std::string> urls) {
        m_queue->post([this, urls = std::move(urls)] {
            if (m_handlers.on_open_urls)
                m_handlers.on_open_urls(urls);
        });
    }

    // A later launch asked for the application; after any URLs it handed over.
    void activate() {
        m_queue->post([this] {
            if (m_handlers.on_activate)
                m_handlers.on_activate();
        });
    }

    void require_main_thread(const char* what) const {
        if (!m_queue->is_main_thread())
            fatal(std::string(what) + " must be called on the main thread");
    }

    static gboolean on_first_iteration(gpointer data) {
        auto* platform = static_cast<GtkPlatform*>(data);
        if (platform->m_handlers.on_ready)
            guard("on_ready", [&] { platform->m_handlers.on_ready(); });
        // An exit asked for before the loop ran ends it now.
        if (platform->m_exit_requested && platform->m_loop) {
            platform->m_queue->hold(true);
            g_main_loop_quit(platform->m_loop.get());
        }
        return G_SOURCE_REMOVE;
    }

    std::shared_ptr<MainQueue> m_queue;
    std::shared_ptr<WebViewRegistry> m_registry;
    WebContextPool m_contexts;
    LoopHandlers m_handlers;
    std::unique_ptr<GMainLoop, MainLoopUnref> m_loop;
    std::unique_ptr<PrivilegedRunner> m_privileged_runner = make_elevating_runner();
    int m_exit_code = 0;
    bool m_exit_requested = false;
    uint64_t m_next_window_id = 1;
    NotificationBus m_notifications;
    ProcessLauncher m_launcher;
    FileManagerBus m_file_manager;
    ApplicationInstance m_instance{[this](std::vector<std::string> urls) { deliver_urls(std::move(urls)); },
                                   [this] { activate(); }};
};

} // namespace
} // namespace gtk

Result<std::unique_ptr<Platform>> make_gtk_platform() {
    // The single-instance claim's bus connection is made while GTK opens the display:
    // neither waits on the other. Only a session that names its bus: without one, GIO
    // may start a bus of its own, which stays the claim's to decide.
    std::optional<Result<gtk::GObjectPtr<GDBusConnection>>> bus;
    std::thread connecting;
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS"))
        connecting = std::thread([&bus] { bus = gtk::session_bus(); });
    const bool opened = gtk_init_check(nullptr, nullptr);
    if (connecting.joinable())
        connecting.join();
    if (!opened)
        return make_error("failed to initialize GTK: cannot open the display");
    auto platform = std::make_unique<gtk::GtkPlatform>();
    if (bus && *bus)
        platform->connect_ahead(std::move(**bus));
    return std::unique_ptr<Platform>(std::move(platform));
}

} // namespace orvane::platform

#pragma once

// Keeps a web view's page alive through the faults a page open for days meets. Main thread
// only; owned by the web view, and gone before its widget.
//
// - The web process ends (a crash, the memory limit): the page loads again at once, in a
//   new process, with the same page scripts. A page whose process ends a fourth time
//   within a minute is not loaded again by itself: the shell's page says so, with a link
//   that loads it again.
// - A top-level load fails (no network, unknown host, refused connection, a certificate
//   that is not trusted): the shell's page stands in for the engine's error page, and the
//   load is tried again when the system says the network is back, and every 30 s.
// Each ending of the web process is told on standard error, with its reason.

#include "platform/gtk/gobject_ptr.h"

#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <string>

namespace orvane::platform::gtk {

class PageRecovery {
  public:
    explicit PageRecovery(WebKitWebView* view);
    ~PageRecovery();
    PageRecovery(const PageRecovery&) = delete;
    PageRecovery& operator=(const PageRecovery&) = delete;

    // A document committed: a page of a site ends the waiting for the network.
    void committed(const std::string& url);
    // The web view goes: nothing more is loaded into it.
    void detach();

  private:
    using Clock = std::chrono::steady_clock;

    static void on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
    static gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors,
                                  gpointer self);
    static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);
    static gboolean on_retry_timer(gpointer self);

    void process_ended(WebKitWebProcessTerminationReason reason);
    void show_unreachable(const std::string& url, const std::string& reason);
    void retry();
    void stop_retrying();

    WebKitWebView* m_view;
    GNetworkMonitor* m_monitor = nullptr;    // the process's default monitor, not owned
    std::deque<Clock::time_point> m_endings; // within the last minute
    std::string m_unreachable_url;           // the load to try again; empty when none waits
    guint m_retry_timer = 0;
};

} // namespace orvane::platform::gtk

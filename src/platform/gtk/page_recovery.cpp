/*
 * Reacts to three signals of the web view and one of the network monitor, each arriving at a
 * static handler that gets the PageRecovery back from its `self` pointer. An ended web process
 * leads to a new load or, past the limit, to the crashed page. A failed load goes through
 * show_unreachable, which remembers the address in m_unreachable_url and arms a one-shot timer.
 * The timer and a returning network both call retry, and the address stays remembered until a page
 * that is not the shell's commits or detach runs.
 */
#include "platform/gtk/page_recovery.h"

#include "platform/gtk/conversions.h"
#include "platform/gtk/guard.h"
#include "platform/gtk/shell_pages.h"

#include <iostream>

namespace orvane::platform::gtk {

namespace {

// The fourth ending within this window shows the shell's page instead of loading again.
constexpr auto kEndingsWindow = std::chrono::minutes(1);
constexpr size_t kReloadsPerWindow = 3;
constexpr guint kRetrySeconds = 30;

const char* describe(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
        return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return "went over its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        return "was ended by the shell";
    }
    return "ended";
}

// Loads that end for reasons of their own (cancelled, handed to a download, refused by the
// shell's navigation rules) are not failures to show.
bool is_reachability_failure(const GError* error) {
    // The caller reads `error` after a true answer, so null has to give false here.
    if (!error)
        return false;
    if (error->domain == WEBKIT_NETWORK_ERROR)
        return error->code != WEBKIT_NETWORK_ERROR_CANCELLED;
    // Errors of domains not named here count as failures, so one from GIO or the resolver shows
    // the unreachable page.
    return error->domain != WEBKIT_POLICY_ERROR && error->domain != WEBKIT_PLUGIN_ERROR &&
           error->domain != WEBKIT_DOWNLOAD_ERROR;
}

// Several flags may be set at once and the first match wins: an expired certificate from an
// unknown authority is reported as not signed by a known one.
std::string describe_tls(GTlsCertificateFlags errors) {
    if (errors & G_TLS_CERTIFICATE_UNKNOWN_CA)
        return "The server's certificate is not signed by a known authority.";
    if (errors & G_TLS_CERTIFICATE_BAD_IDENTITY)
        return "The server's certificate is for another site.";
    if (errors & (G_TLS_CERTIFICATE_NOT_ACTIVATED | G_TLS_CERTIFICATE_EXPIRED))
        return "The server's certificate is not valid at this time.";
    if (errors & G_TLS_CERTIFICATE_REVOKED)
        return "The server's certificate has been revoked.";
    return "The server's certificate is not trusted.";
}

// The page's own address becomes the view's address, which is how is_shell_page_url later tells it
// from a site's page.
void show(WebKitWebView* view, const ShellPage& page) {
    webkit_web_view_load_alternate_html(view, page.html.c_str(), page.url.c_str(), page.url.c_str());
}

} // namespace

// The handlers hold a bare `this`, so they have to be disconnected before the object goes; detach
// does that by matching the same pointer.
PageRecovery::PageRecovery(WebKitWebView* view) : m_view(view) {
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(&PageRecovery::on_process_ended), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(&PageRecovery::on_load_failed), this);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(&PageRecovery::on_tls_failed), this);
    m_monitor = g_network_monitor_get_default();
    if (m_monitor)
        g_signal_connect(m_monitor, "network-changed", G_CALLBACK(&PageRecovery::on_network_changed), this);
}

PageRecovery::~PageRecovery() {
    detach();
}

// May run twice, as when the destructor follows an earlier call: the pointers are null by then.
// The first call needs a view that still exists, since it disconnects from it.
void PageRecovery::detach() {
    stop_retrying();
    if (m_monitor) {
        g_signal_handlers_disconnect_by_data(m_monitor, this);
        m_monitor = nullptr;
    }
    if (m_view) {
        g_signal_handlers_disconnect_by_data(m_view, this);
        m_view = nullptr;
    }
}

// The unreachable page commits too, and must not cancel the retry that was armed along with it.
void PageRecovery::committed(const std::string& url) {
    if (!is_shell_page_url(url))
        stop_retrying();
}

void PageRecovery::on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    guard("web-process-terminated", [&] { static_cast<PageRecovery*>(self)->process_ended(reason); });
}

void PageRecovery::process_ended(WebKitWebProcessTerminationReason reason) {
    if (!m_view)
        return;
    const std::string url = to_string(webkit_web_view_get_uri(m_view));
    // An ending the shell asked for is neither counted nor undone by a new load.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        std::cerr << "orvane: the web process of a page " << describe(reason) << '\n';
        return;
    }
    const auto now = Clock::now();
    // Times are added in order, so the old ones are all at the front. With endings at 0, 20 and 40
    // s, one at 50 s makes four and shows the crashed page; one at 61 s drops the first, makes
    // three and loads again.
    while (!m_endings.empty() && now - m_endings.front() > kEndingsWindow)
        m_endings.pop_front();
    m_endings.push_back(now);
    if (m_endings.size() > kReloadsPerWindow) {
        std::cerr << "orvane: the web process of a page " << describe(reason) << ", the " << m_endings.size()
                  << "th time within a minute; the page is not loaded again by itself\n";
        // Starting from zero gives the page its three reloads again once the user loads it from
        // the link.
        m_endings.clear();
        show(m_view, crashed_page(url));
        return;
    }
    std::cerr << "orvane: the web process of a page " << describe(reason) << "; loading the page again\n";
    // The shell's own page (or nothing yet) has no site to load again.
    if (url.empty() || is_shell_page_url(url))
        webkit_web_view_reload(m_view);
    else
        webkit_web_view_load_uri(m_view, url.c_str());
}

gboolean PageRecovery::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                      gpointer self) {
    auto* recovery = static_cast<PageRecovery*>(self);
    return guard_or("load-failed", FALSE, [&]() -> gboolean {
        // FALSE leaves the failure to WebKit's own handling. A shell page that fails is left out
        // so that it is never remembered as the address to retry.
        if (!recovery->m_view || !uri || !is_reachability_failure(error) || is_shell_page_url(uri))
            return FALSE;
        recovery->show_unreachable(uri, error->message ? error->message : "The page could not be loaded.");
        return TRUE;
    });
}

gboolean PageRecovery::on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                     GTlsCertificateFlags errors, gpointer self) {
    auto* recovery = static_cast<PageRecovery*>(self);
    return guard_or("load-failed-with-tls-errors", FALSE, [&]() -> gboolean {
        if (!recovery->m_view || !uri)
            return FALSE;
        recovery->show_unreachable(uri, describe_tls(errors));
        return TRUE;
    });
}

void PageRecovery::show_unreachable(const std::string& url, const std::string& reason) {
    show(m_view, unreachable_page(url, reason));
    m_unreachable_url = url;
    // At most one timer is pending: a new failure, also one after a retry the network brought
    // about, starts the 30 s afresh.
    if (m_retry_timer)
        g_source_remove(m_retry_timer);
    m_retry_timer = g_timeout_add_seconds(kRetrySeconds, &PageRecovery::on_retry_timer, this);
}

void PageRecovery::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
    guard("network-changed", [&] {
        if (available)
            static_cast<PageRecovery*>(self)->retry();
    });
}

gboolean PageRecovery::on_retry_timer(gpointer self) {
    auto* recovery = static_cast<PageRecovery*>(self);
    // The timer ends here; a failing retry arms a new one.
    recovery->m_retry_timer = 0;
    // With the id already zero, nothing that retry leads to can remove the source being
    // dispatched.
    guard("retry timer", [&] { recovery->retry(); });
    return G_SOURCE_REMOVE;
}

void PageRecovery::retry() {
    if (!m_view || m_unreachable_url.empty())
        return;
    // A copy, because the member may be cleared or replaced while the load is under way.
    const std::string url = m_unreachable_url;
    webkit_web_view_load_uri(m_view, url.c_str());
}

void PageRecovery::stop_retrying() {
    m_unreachable_url.clear();
    if (m_retry_timer) {
        g_source_remove(m_retry_timer);
        m_retry_timer = 0;
    }
}

} // namespace orvane::platform::gtk

#include "manager/window_manager.h"

#include "app/app_state.h"
#include "support/fatal.h"

#include <algorithm>

namespace orvane {

std::optional<std::string> WindowManager::label_of(uint64_t native_id) const {
    std::lock_guard lock(m_mutex);
    for (const auto& r : m_records) {
        if (r->native && r->native->id() == native_id)
            return r->label;
    }
    return std::nullopt;
}

std::vector<std::string> WindowManager::webviews_of(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    const WindowRecord* r = find(label);
    // Copied while the lock is held; an unknown window and one without web views both give an
    // empty list.
    return r ? r->webviews : std::vector<std::string>{};
}

bool WindowManager::add_webview(std::string_view label, std::string webview) {
    std::lock_guard lock(m_mutex);
    WindowRecord* r = find(label);
    if (!r)
        return false;
    r->webviews.push_back(std::move(webview));
    return true;
}

bool WindowManager::remove_webview(std::string_view label, std::string_view webview) {
    std::lock_guard lock(m_mutex);
    WindowRecord* r = find(label);
    if (!r)
        return false;
    auto it = std::find(r->webviews.begin(), r->webviews.end(), webview);
    if (it == r->webviews.end())
        return false;
    r->webviews.erase(it);
    return true;
}

bool WebviewManager::set_window(std::string_view label, std::string window) {
    std::lock_guard lock(m_mutex);
    WebviewRecord* r = find(label);
    if (!r)
        return false;
    r->window_label = std::move(window);
    return true;
}

std::optional<std::string> WebviewManager::window_of(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    const WebviewRecord* r = find(label);
    return r ? std::optional(r->window_label) : std::nullopt;
}

std::optional<uint64_t> WebviewManager::document_of(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    const WebviewRecord* r = find(label);
    return r ? std::optional(r->document) : std::nullopt;
}

std::optional<uint64_t> WebviewManager::begin_document(std::string_view label) {
    std::lock_guard lock(m_mutex);
    WebviewRecord* r = find(label);
    return r ? std::optional(++r->document) : std::nullopt;
}

bool WebviewManager::is_current(const WebviewRef& webview) const {
    if (!webview.document)
        return true;
    return document_of(webview.label) == webview.document;
}

namespace {

WindowTables& tables_of(const AppHandle& app) {
    auto tables = app.state<WindowTables>();
    if (!tables)
        fatal("window tables not installed");
    // Managed state lives as long as the application, so the reference stays valid.
    return *tables;
}

} // namespace

void install_window_tables(const AppHandle& app) {
    auto tables = std::make_shared<WindowTables>();
    app.manage(tables);
    // Held weakly, so the release hook does not prolong the tables' life and does nothing once
    // they are gone.
    std::weak_ptr<WindowTables> weak = tables;
    app.internals().release_windows = [weak] {
        if (auto t = weak.lock()) {
            // The returned vector dies at the end of this statement, after `take_all` has
            // unlocked, so native destructors run with the mutex free.
            t->webviews.take_all();
            t->windows.take_all();
        }
    };
}

WindowManager& window_table(const AppHandle& app) {
    return tables_of(app).windows;
}

WebviewManager& webview_table(const AppHandle& app) {
    return tables_of(app).webviews;
}

} // namespace orvane

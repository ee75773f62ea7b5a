#pragma once

// The window and web view tables, keyed by label, in creation order. Each table has its
// own mutex, held for one lookup or change. The native objects inside are touched only
// on the main thread; other threads read labels and post work to the main thread.

#include "app/app_handle.h"
#include "platform/platform.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

struct WindowRecord {
    std::string label;
    std::unique_ptr<platform::Window> native;
    std::vector<std::string> webviews; // labels of the web views inside, in the order they came in
};

struct WebviewRecord {
    std::string label;
    std::string window_label;
    std::unique_ptr<platform::WebView> native;
    // Counts the documents committed in the web view; 0 before the first.
    uint64_t document = 0;
};

// Records keyed by label, in insertion order. Thread-safe.
template <typename Record>
class LabeledRecords {
  public:
    bool contains(std::string_view label) const {
        std::lock_guard lock(m_mutex);
        return find(label) != nullptr;
    }

    std::vector<std::string> labels() const {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        out.reserve(m_records.size());
        for (const auto& r : m_records)
            out.push_back(r->label);
        return out;
    }

    bool empty() const {
        std::lock_guard lock(m_mutex);
        return m_records.empty();
    }

    // Main thread only: the pointer is valid until the record is removed, which also
    // happens only on the main thread.
    auto* native(std::string_view label) const {
        std::lock_guard lock(m_mutex);
        const Record* r = find(label);
        return r ? r->native.get() : nullptr;
    }

    void insert(std::unique_ptr<Record> record) {
        std::lock_guard lock(m_mutex);
        m_records.push_back(std::move(record));
    }

    std::unique_ptr<Record> remove(std::string_view label) {
        std::lock_guard lock(m_mutex);
        for (auto it = m_records.begin(); it != m_records.end(); ++it) {
            if ((*it)->label == label) {
                auto record = std::move(*it);
                m_records.erase(it);
                return record;
            }
        }
        return nullptr;
    }

    std::vector<std::unique_ptr<Record>> take_all() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_records, {});
    }

  protected:
    // With m_mutex held.
    const Record* find(std::string_view label) const {
        for (const auto& r : m_records) {
            if (r->label == label)
                return r.get();
        }
        return nullptr;
    }
    Record* find(std::string_view label) {
        for (auto& r : m_records) {
            if (r->label == label)
                return r.get();
        }
        return nullptr;
    }

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Record>> m_records;
};

class WindowManager : public LabeledRecords<WindowRecord> {
  public:
    std::optional<std::string> label_of(uint64_t native_id) const;
    std::vector<std::string> webviews_of(std::string_view label) const;
    // Adds or removes a web view label in window `label`'s list; false when there is no
    // such window (or, for a removal, no such web view in it).
    bool add_webview(std::string_view label, std::string webview);
    bool remove_webview(std::string_view label, std::string_view webview);
};

class WebviewManager : public LabeledRecords<WebviewRecord> {
  public:
    std::optional<std::string> window_of(std::string_view label) const;
    // Records that web view `label` is now in window `window`; false when there is no
    // such web view.
    bool set_window(std::string_view label, std::string window);
    // The web view's current document; none when there is no such web view.
    std::optional<uint64_t> document_of(std::string_view label) const;
    // Main thread: a new document committed in web view `label`; answers its number.
    std::optional<uint64_t> begin_document(std::string_view label);
    // True when `webview` still shows the document it was taken from (or names no
    // document): what is owed to that document may still reach it.
    bool is_current(const WebviewRef& webview) const;
};

// The window and web view tables of one application, kept as its managed state.
struct WindowTables {
    WindowManager windows;
    WebviewManager webviews;
};

// Creates the tables of `app` and gives the runtime their release at exit (web views
// before their windows). Called once, by the composition root, before any window exists.
void install_window_tables(const AppHandle& app);

// The tables of `app`. Thread-safe. Fatal when they were never installed (a wiring
// error, not something a page can cause).
WindowManager& window_table(const AppHandle& app);
WebviewManager& webview_table(const AppHandle& app);

} // namespace orvane

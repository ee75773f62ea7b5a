#pragma once

// The window and web view tables, keyed by label, in creation order. Each table has its
// own mutex, held for one lookup or change. The native objects inside are touched only
// on the main thread; other threads read labels and post work to the main thread.

#include "platform/platform.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct WindowRecord {
    std::string label;
    std::unique_ptr<platform::Window> native;
    std::vector<std::string> webviews; // labels of the web views inside
};

struct WebviewRecord {
    std::string label;
    std::string window_label;
    std::unique_ptr<platform::WebView> native;
};

class WindowManager {
  public:
    // Thread-safe.
    bool contains(std::string_view label) const;
    std::vector<std::string> labels() const;
    bool empty() const;
    std::optional<std::string> label_of(uint64_t native_id) const;
    std::vector<std::string> webviews_of(std::string_view label) const;

    // Main thread only: the pointer is valid until the record is removed, which also
    // happens only on the main thread.
    platform::Window* native(std::string_view label) const;

    void insert(std::unique_ptr<WindowRecord> record);
    std::unique_ptr<WindowRecord> remove(std::string_view label);
    std::vector<std::unique_ptr<WindowRecord>> take_all();

  private:
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<WindowRecord>> m_records;
};

class WebviewManager {
  public:
    // Thread-safe.
    bool contains(std::string_view label) const;
    std::vector<std::string> labels() const;
    std::optional<std::string> window_of(std::string_view label) const;

    // Main thread only (see WindowManager::native).
    platform::WebView* native(std::string_view label) const;

    void insert(std::unique_ptr<WebviewRecord> record);
    std::unique_ptr<WebviewRecord> remove(std::string_view label);
    std::vector<std::unique_ptr<WebviewRecord>> take_all();

  private:
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<WebviewRecord>> m_records;
};

} // namespace orvane

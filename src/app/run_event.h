#pragma once

// What the event loop delivers to the application, its plugins and its callback.

#include "platform/platform.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane {

// The reply channel of an exit request: a handler that answers `prevent_exit` keeps the
// application running.
class ExitRequestApi {
  public:
    void prevent_exit() { m_prevented = true; }
    bool prevented() const { return m_prevented; }

  private:
    bool m_prevented = false;
};

namespace run_event {
struct Ready {};
struct ExitRequested {
    std::optional<int> code; // none when the last window closed
    ExitRequestApi* api = nullptr;
};
struct Exit {};
struct WindowEvent {
    std::string label;
    platform::WindowEvent event;
    // For `Destroyed`: the labels of the web views the window held. The window has left
    // the table by the time this is delivered, so hooks cannot look them up there.
    std::vector<std::string> webviews;
};
// URLs the desktop asked the application to open, parsed and serialized (see
// opened_urls.h), in the order given.
struct Opened {
    std::vector<std::string> urls;
};
// One web view was closed while its window stays; it has left the tables already. (The
// web views of a destroyed window come with the window's `Destroyed` instead.)
struct WebviewDestroyed {
    std::string label;
    std::string window_label;
};
} // namespace run_event

using RunEvent = std::variant<run_event::Ready, run_event::ExitRequested, run_event::Exit,
                              run_event::WindowEvent, run_event::Opened, run_event::WebviewDestroyed>;

// The web views that `event` says are gone for good: those of a destroyed window, or one
// closed web view. What the layers above keep per web view is dropped on these.
inline std::vector<std::string> webviews_gone(const RunEvent& event) {
    if (const auto* closed = std::get_if<run_event::WebviewDestroyed>(&event))
        return {closed->label};
    const auto* window = std::get_if<run_event::WindowEvent>(&event);
    if (window && std::holds_alternative<platform::window_event::Destroyed>(window->event))
        return window->webviews;
    return {};
}

} // namespace orvane

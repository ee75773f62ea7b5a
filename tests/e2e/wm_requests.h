#pragma once

// What the shell asks of a window manager on the private X server, which has none: the
// client messages sent to the root window (going full screen, minimizing), read on a
// display connection of its own. Lets a test see that a key asked for the right change
// where no window manager is there to carry it out. Main thread of the test only.

#include <memory>
#include <string>
#include <vector>

namespace orvane::e2e {

class WindowManagerRequests {
  public:
    WindowManagerRequests();
    ~WindowManagerRequests();
    WindowManagerRequests(const WindowManagerRequests&) = delete;
    WindowManagerRequests& operator=(const WindowManagerRequests&) = delete;

    // "" when the display answers, else why not. Requests are seen from here on.
    std::string open();
    // The requests seen so far, in order, each as the message's name with its first
    // values' names: "_NET_WM_STATE add _NET_WM_STATE_FULLSCREEN", "WM_CHANGE_STATE iconic".
    std::vector<std::string> seen();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace orvane::e2e

#pragma once

// A private desktop for one process: a scratch home with XDG directories, GTK and WebKit
// settings that let a screen capture see the page, a network namespace of its own when
// the process may make one (so servers on fixed ports such as 3000 never meet those of
// another run), and an Xvfb server whose display number comes back through -displayfd.
// Shared by the end-to-end test main and the IPC benchmark.

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace orvane::e2e {

class PrivateDesktop {
  public:
    PrivateDesktop() = default;
    ~PrivateDesktop() { stop(); }
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // Call before the process starts any thread: the network namespace is per thread,
    // and only threads made afterwards inherit it. Answers "" or what failed. Uses the
    // display in ORVANE_E2E_DISPLAY instead of starting Xvfb when that is set.
    std::string start(const std::string& screen = "2880x1800x24");
    // The same without the X server, for a test binary that brings a display server of
    // its own (the Wayland tests' compositor).
    std::string start_without_display();
    void stop();

    // The scratch home; its "runtime" folder (mode 0700) is XDG_RUNTIME_DIR.
    const std::filesystem::path& home() const { return m_home; }

    // True when the process got a network namespace of its own.
    bool private_network() const { return m_private_network; }

  private:
    pid_t m_xvfb = -1;
    std::filesystem::path m_home;
    bool m_private_network = false;
};

} // namespace orvane::e2e

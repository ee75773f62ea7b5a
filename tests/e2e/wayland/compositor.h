#pragma once

// A private Wayland desktop for one test process: the scratch home and network namespace
// of PrivateDesktop, and weston on its headless backend (pixman rendering, one output)
// started and stopped by its process id, listening on a socket in the private
// XDG_RUNTIME_DIR. GTK in this process then opens a Wayland display (GDK_BACKEND=wayland).
//
// With a seat, weston loads the test seat module (weston_seat.c): a keyboard and a
// pointer whose events the test writes to a FIFO, entering the compositor where a real
// device's would, so the shell gets ordinary wl_keyboard and wl_pointer events with the
// compositor's serials. Without one, the compositor has no wl_seat at all, as a kiosk with
// no input devices would.
//
// Weston runs with --debug (screenshots through weston-screenshooter) and logs the
// protocol of every client ("proto" scope) to a file the test can read.

#include "desktop.h"

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace orvane::e2e {

class PrivateCompositor {
  public:
    struct Options {
        bool seat = true;
        int width = 2880;
        int height = 1800;
    };

    PrivateCompositor() = default;
    ~PrivateCompositor() { stop(); }
    PrivateCompositor(const PrivateCompositor&) = delete;
    PrivateCompositor& operator=(const PrivateCompositor&) = delete;

    // Call before the process starts any thread (see PrivateDesktop::start). Answers "" or
    // what failed; `missing()` says whether what failed is that weston is not installed.
    std::string start(Options options);
    // What `start` answered.
    const std::string& start_error() const { return m_error; }
    void stop();
    bool missing() const { return m_missing; }
    bool running() const { return m_pid > 0; }
    bool has_seat() const { return m_options.seat; }
    const Options& options() const { return m_options; }

    // Input at the test seat, in the order written; each returns once the line is in the
    // FIFO (the compositor takes it at its next loop iteration).
    void key(int evdev_code, bool pressed);
    void move_to(double x, double y); // the global space, logical pixels
    void button(int evdev_code, bool pressed);
    // Control held around a tap of `evdev_code`.
    void control_chord(int evdev_code);

    // The compositor's log so far, protocol lines included.
    std::string log() const;

    // The output as a PNG at `path` (weston-screenshooter); "" or why not.
    std::string screenshot(const std::filesystem::path& path) const;

  private:
    void send(const std::string& line);
    std::string launch(Options options);

    PrivateDesktop m_desktop;
    Options m_options;
    pid_t m_pid = -1;
    int m_input = -1;
    bool m_missing = false;
    std::string m_error;
    std::filesystem::path m_log;
};

// The process's compositor, started by the Wayland tests' main.
PrivateCompositor& compositor();

// evdev key and button codes the tests use.
namespace evdev {
inline constexpr int kLeftCtrl = 29;
inline constexpr int kQ = 16;
inline constexpr int kW = 17;
inline constexpr int kDown = 108;
inline constexpr int kReturn = 28;
inline constexpr int kLeftButton = 272;
} // namespace evdev

} // namespace orvane::e2e

/*
 * Runs weston as a child process and feeds it input. The start path prepares the scratch desktop,
 * opens the input FIFO when a seat is wanted, spawns weston and polls for its socket. Only then
 * does it point this process's environment at that socket, so GTK must be initialised afterwards.
 * Key, pointer and button calls become text lines in the FIFO, while log and screenshot read back
 * files under the scratch home. The child's id doubles as the running state.
 */
#include "compositor.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane::e2e {

namespace {

using namespace std::chrono_literals;

// Waits for `pid` to end within `limit`; ends it by its id when it does not.
bool reap(pid_t pid, std::chrono::milliseconds limit) {
    // True means a normal exit with status 0. A non-zero exit, a death by signal or a timeout all
    // give false.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // A negative answer means there is no such child to wait for, so polling on would only use
        // up the limit.
        if (done < 0)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    // SIGKILL cannot be caught, so the blocking waitpid ends soon after and leaves no zombie.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

pid_t spawn(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
            const std::filesystem::path& output) {
    // The parent gets the child's id, or -1 when fork fails. Everything below runs in the child,
    // which leaves only through execv or _exit.
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive a test killed by its timeout
    if (!directory.empty() && chdir(directory.c_str()) != 0)
        _exit(126);
    // Opened after the chdir, so a relative `output` would land in `directory`. O_CLOEXEC closes
    // this descriptor at exec, but the dup2 copies stay open for the new program.
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
    }
    // These pointers borrow from `arguments`, which stays alive until execv replaces the process.
    // execv does not search PATH, so the first argument has to be a path.
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    std::perror(argv[0]);
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
}

PrivateCompositor* g_compositor = nullptr;

} // namespace

// Before any start, as when tests are only listed, this answers an idle instance whose `running()`
// is false, so callers need no null check.
PrivateCompositor& compositor() {
    static PrivateCompositor none;
    return g_compositor ? *g_compositor : none;
}

std::string PrivateCompositor::start(Options options) {
    g_compositor = this;
    m_error = launch(options);
    return m_error;
}

std::string PrivateCompositor::launch(Options options) {
    // Kept before anything can fail, so `has_seat()` and `options()` answer even after a failed
    // start.
    m_options = options;
    const std::string weston = ORVANE_E2E_WESTON;
    const std::string module = ORVANE_E2E_WESTON_SEAT;
    if (weston.empty() || (options.seat && module.empty())) {
        // Also set when only the seat module is absent, and then only if a seat was asked for.
        m_missing = true;
        return weston.empty() ? "weston is not installed" : "libweston-10-dev was missing at build time";
    }
    if (std::string failed = m_desktop.start_without_display(); !failed.empty())
        return failed;

    const std::filesystem::path runtime = m_desktop.home() / "runtime";
    // The process id keeps the socket names of test processes running side by side apart.
    const std::string socket = "orvane-wayland-" + std::to_string(getpid());
    m_log = m_desktop.home() / "weston.log";
    std::vector<std::string> arguments = {
        weston, "--backend=headless-backend.so", "--use-pixman", "--socket=" + socket, "--no-config",
        // The shell never locks the screen or blanks it while a test waits.
        "--idle-time=0", "--debug", "--width=" + std::to_string(options.width),
        "--height=" + std::to_string(options.height), "--log=" + m_log.string(), "--logger-scopes=log,proto"};
    if (options.seat) {
        const std::filesystem::path fifo = m_desktop.home() / "input";
        if (mkfifo(fifo.c_str(), 0600) != 0)
            return "cannot make the input FIFO";
        // O_RDWR lets the open succeed on Linux before weston reads the FIFO; a non-blocking
        // O_WRONLY open would fail with ENXIO. This must come before the spawn, because weston
        // inherits the variable set below.
        m_input = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (m_input < 0)
            return "cannot open the input FIFO";
        setenv("ORVANE_WESTON_INPUT", fifo.c_str(), 1);
        arguments.push_back("--modules=" + module);
    }
    m_pid = spawn(arguments, m_desktop.home(), m_desktop.home() / "weston.out");
    if (m_pid < 0)
        return "fork failed";

    // The socket appears once weston listens; its lock file says it owns the name.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (!std::filesystem::exists(runtime / socket)) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            // The child is already reaped here, so its id is forgotten: `stop()` must not signal a
            // process that later gets the same number.
            m_pid = -1;
            return "weston ended at start: " + log();
        }
        if (std::chrono::steady_clock::now() > deadline)
            return "weston did not listen within 15 s";
        std::this_thread::sleep_for(10ms);
    }
    // Set once the socket exists, and after the fork, so weston itself does not inherit these
    // values.
    setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
    setenv("GDK_BACKEND", "wayland", 1);
    unsetenv("DISPLAY");
    return "";
}

// Weston is ended before the desktop whose home holds its files. Resetting both handles lets the
// destructor call this again after an explicit stop.
void PrivateCompositor::stop() {
    if (m_input >= 0) {
        close(m_input);
        m_input = -1;
    }
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        reap(m_pid, 5s);
        m_pid = -1;
    }
    m_desktop.stop();
}

void PrivateCompositor::send(const std::string& line) {
    if (m_input < 0)
        return;
    const std::string text = line + "\n";
    // Lines are far shorter than PIPE_BUF, so each write is whole.
    [[maybe_unused]] const ssize_t written = write(m_input, text.data(), text.size());
}

void PrivateCompositor::key(int evdev_code, bool pressed) {
    send("key " + std::to_string(evdev_code) + (pressed ? " 1" : " 0"));
}

void PrivateCompositor::move_to(double x, double y) {
    // A stream drops trailing zeros where std::to_string would add six decimals: 1740 and 1230
    // give "move 1740 1230".
    std::ostringstream line;
    line << "move " << x << ' ' << y;
    send(line.str());
}

void PrivateCompositor::button(int evdev_code, bool pressed) {
    send("button " + std::to_string(evdev_code) + (pressed ? " 1" : " 0"));
}

void PrivateCompositor::control_chord(int evdev_code) {
    // Control goes down first and up last. For code 16 the lines are "key 29 1", "key 16 1", "key
    // 16 0", "key 29 0".
    key(evdev::kLeftCtrl, true);
    key(evdev_code, true);
    key(evdev_code, false);
    key(evdev::kLeftCtrl, false);
}

std::string PrivateCompositor::log() const {
    // A log that does not exist yet reads as an empty string.
    std::ifstream in(m_log);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string PrivateCompositor::screenshot(const std::filesystem::path& path) const {
    const std::string shooter = ORVANE_E2E_WESTON_SCREENSHOOTER;
    if (shooter.empty() || !running())
        return "weston-screenshooter is not installed or weston is not running";
    // It writes "wayland-screenshot-<time>.png" into its working directory.
    const std::filesystem::path directory = m_desktop.home() / "screenshot";
    std::error_code ignored;
    // Emptied first, so that a PNG found afterwards can only come from this run; its name holds
    // the time and is not known in advance.
    std::filesystem::remove_all(directory, ignored);
    std::filesystem::create_directories(directory);
    const pid_t pid = spawn({shooter}, directory, m_desktop.home() / "screenshooter.out");
    if (pid < 0 || !reap(pid, 10s))
        return "weston-screenshooter failed";
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().extension() != ".png")
            continue;
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::copy_file(entry.path(), path, std::filesystem::copy_options::overwrite_existing);
        return "";
    }
    return "weston-screenshooter wrote no picture";
}

} // namespace orvane::e2e

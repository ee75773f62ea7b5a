#include "desktop.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::e2e {

namespace {

// A fresh network namespace has its loopback interface down.
bool bring_loopback_up() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return up;
}

// A namespace of our own when allowed (root, or user namespaces); otherwise the process
// stays in the machine's, where the ctest resource lock keeps fixed ports apart.
bool enter_private_network() {
    if (std::getenv("ORVANE_E2E_SHARED_NETWORK"))
        return false;
    if (::unshare(CLONE_NEWNET) != 0)
        return false;
    return bring_loopback_up();
}

} // namespace

std::string PrivateDesktop::start_without_display() {
    m_private_network = enter_private_network();

    char home_template[] = "/tmp/orvane-e2e-XXXXXX";
    if (!mkdtemp(home_template))
        return "cannot make a scratch home";
    m_home = home_template;
    for (const char* dir : {"data", "cache", "config", "runtime"})
        std::filesystem::create_directories(m_home / dir);
    std::filesystem::permissions(m_home / "runtime", std::filesystem::perms::owner_all);
    setenv("HOME", m_home.c_str(), 1);
    setenv("XDG_DATA_HOME", (m_home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (m_home / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_home / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (m_home / "runtime").c_str(), 1);
    // Software rendering without compositing draws into the X window itself, which is
    // what a screen capture of Xvfb can see.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    return "";
}

std::string PrivateDesktop::start(const std::string& screen) {
    // Xvfb listens on an abstract socket, which belongs to the network namespace: enter
    // it first.
    if (std::string failed = start_without_display(); !failed.empty())
        return failed;

    if (const char* existing = std::getenv("ORVANE_E2E_DISPLAY")) {
        setenv("DISPLAY", existing, 1);
        return "";
    }

    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    m_xvfb = fork();
    if (m_xvfb < 0)
        return "fork failed";
    if (m_xvfb == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive a process killed by its timeout
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        // -noreset: by default the server resets when its last client leaves, and a client
        // that connects during the reset (a relaunched shell, just as the old one ends)
        // waits for its connection set-up forever.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-ac", "-noreset", static_cast<char*>(nullptr));
        std::perror("Xvfb");
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&ready, 1, 15000) > 0) {
        char buffer[16];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos)
        return "Xvfb did not report a display";
    number.resize(number.find('\n'));
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return "";
}

void PrivateDesktop::stop() {
    if (m_xvfb > 0) {
        kill(m_xvfb, SIGTERM);
        waitpid(m_xvfb, nullptr, 0);
        m_xvfb = -1;
    }
    std::error_code ignored;
    if (!m_home.empty())
        std::filesystem::remove_all(m_home, ignored);
    m_home.clear();
}

} // namespace orvane::e2e

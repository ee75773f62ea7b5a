// Starts a private Xvfb for this test process (the display number comes back through
// -displayfd, so parallel runs never collide), and points GTK, WebKit and the XDG
// directories at it and at a scratch home.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class XvfbEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        char home_template[] = "/tmp/orvane-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(home_template), nullptr);
        m_home = home_template;
        for (const char* dir : {"data", "cache", "config", "runtime"})
            std::filesystem::create_directories(m_home / dir);
        std::filesystem::permissions(m_home / "runtime", std::filesystem::perms::owner_all);
        setenv("HOME", m_home.c_str(), 1);
        setenv("XDG_DATA_HOME", (m_home / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (m_home / "cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_home / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_home / "runtime").c_str(), 1);
        // Software rendering without compositing draws into the X window itself, which
        // is what a screen capture of Xvfb can see.
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);

        if (const char* existing = std::getenv("ORVANE_E2E_DISPLAY")) {
            setenv("DISPLAY", existing, 1);
            return;
        }
        start_xvfb();
    }

    void TearDown() override {
        if (m_xvfb > 0) {
            kill(m_xvfb, SIGTERM);
            waitpid(m_xvfb, nullptr, 0);
        }
        std::error_code ignored;
        if (!m_home.empty())
            std::filesystem::remove_all(m_home, ignored);
    }

  private:
    void start_xvfb() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        m_xvfb = fork();
        ASSERT_GE(m_xvfb, 0);
        if (m_xvfb == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive a test killed by its timeout
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2880x1800x24", "-nolisten",
                   "tcp", "-ac", static_cast<char*>(nullptr));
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
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not report a display";
        number.resize(number.find('\n'));
        setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    pid_t m_xvfb = -1;
    std::filesystem::path m_home;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
    return RUN_ALL_TESTS();
}

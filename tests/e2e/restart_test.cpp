// Restart as a person sees it: a real shell process, copied into a throw-away bundle (or
// beside it, or behind a symbolic link), whose page asks for `restart`. The test process
// adopts orphans (a child subreaper), so the relaunched instance becomes its child and
// can be inspected and ended by the test. The shells share a private session bus, so the
// relaunched one must take over the single-instance name the old one held.

#include "session_bus.h"

#include "shell_process.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace orvane::e2e;

constexpr int kPagePort = 23000;

// Every page reports the deep links `get_current` answers; the page of the first load then
// asks for a restart (unless told not to), and every later load is left alone.
class RestartPageServer {
  public:
    RestartPageServer() {
        m_server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
            bool restart = m_loads.fetch_add(1) == 0 && m_restart.load();
            res.set_content(
                std::string("<!doctype html><script>addEventListener('load', async () => {"
                            " const internals = window.__VOSSA_INTERNALS__;"
                            " const current = await internals.invoke('plugin:deep-link|get_current');"
                            " await fetch('/current', {method: 'POST', body: JSON.stringify(current)});") +
                    (restart ? " internals.invoke('plugin:process|restart');" : "") + "});</script>",
                "text/html");
        });
        m_server.Post("/current", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            m_current.push_back(req.body);
            res.status = 204;
        });
        m_bound = m_server.bind_to_port("127.0.0.1", kPagePort);
        if (m_bound)
            m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~RestartPageServer() {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    void set_restart(bool restart) { m_restart = restart; }
    // What `get_current` answered on each load so far, as JSON text.
    std::vector<std::string> current() const {
        std::lock_guard lock(m_mutex);
        return m_current;
    }
    bool wait_for_reports(size_t count, std::chrono::seconds limit = 45s) const {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (current().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return current().size() >= count;
    }
    bool bound() const { return m_bound; }
    int loads() const { return m_loads.load(); }
    // Waits until the page was served `count` times; false after the limit.
    bool wait_for_loads(int count, std::chrono::seconds limit = 45s) const {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (m_loads.load() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return m_loads.load() >= count;
    }

  private:
    httplib::Server m_server;
    std::thread m_thread;
    std::atomic<int> m_loads{0};
    std::atomic<bool> m_restart{true};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_current;
    bool m_bound = false;
};

class Restart : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        ASSERT_EQ(bus.start(), "");
        char tmpl[] = "/tmp/orvane-restart-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_TRUE(server.bound()) << "port " << kPagePort << " is taken";
    }
    void TearDown() override {
        end_shells_under(dir);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Runs `program`, lets its page ask for a restart and checks the old process's exit
    // sequence; answers the relaunched process, or -1 when none started.
    pid_t restart(const fs::path& program, const std::vector<std::string>& arguments) {
        StartedShell first = start_shell_process(program, arguments);
        EXPECT_GT(first.pid, 0);
        lines = std::make_unique<EventLines>(first.out);
        EXPECT_TRUE(lines->wait_for("run-event Ready ")) << "the shell never became ready";
        EXPECT_EQ(lines->wait_for("run-event ExitRequested "), "run-event ExitRequested 2147483647");
        EXPECT_EQ(lines->wait_for("run-event Exit"), "run-event Exit");
        auto status = wait_exit(first.pid);
        EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << "old process status " << (status ? *status : -1);
        auto others = shells_under(dir);
        return others.empty() ? -1 : others.front();
    }

    // The relaunched process is ready, runs `program` and got the same arguments.
    void expect_relaunched(pid_t second, const fs::path& program) {
        ASSERT_GT(second, 0) << "nothing was relaunched";
        auto ready = lines->wait_for("run-event Ready ");
        if (!ready) {
            // What it came to, for whoever looks into it: still running, or ended how.
            int status = 0;
            pid_t ended = ::waitpid(second, &status, WNOHANG);
            std::string state =
                ended == second ? (WIFEXITED(status) ? "exited with " + std::to_string(WEXITSTATUS(status))
                                                     : "ended by signal " + std::to_string(WTERMSIG(status)))
                                : "still running";
            std::string seen;
            for (const auto& line : lines->all())
                seen += "\n  " + line;
            // Where a process that still runs is waiting, when a debugger is at hand.
            if (ended != second && std::system("command -v gdb >/dev/null 2>&1") == 0)
                std::system(("gdb -batch -p " + std::to_string(second) +
                             " -ex 'thread apply all bt 20' 2>/dev/null | grep -E '^(Thread|#)' >&2")
                                .c_str());
            FAIL() << "the relaunched shell never became ready (" << state << "); its pipe said:" << seen;
        }
        EXPECT_EQ(*ready, "run-event Ready " + std::to_string(second));
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(second) + "/exe"), fs::canonical(program));
        auto argv = command_line(second);
        ASSERT_FALSE(argv.empty());
        EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), args);
        EXPECT_TRUE(server.wait_for_loads(2)) << "the relaunched shell never loaded its page";
    }

    orvane::e2e::PrivateSessionBus bus;
    fs::path dir;
    RestartPageServer server;
    std::unique_ptr<EventLines> lines;
    const std::vector<std::string> args{"--alpha", "two words", ""};
};

TEST_F(Restart, a_bundle_relaunches_the_executable_its_info_plist_names_with_the_same_arguments) {
    auto contents = dir / "Test.app" / "Contents";
    copy_executable(ORVANE_E2E_TRACED_SHELL, contents / "MacOS" / "launcher");
    copy_executable(ORVANE_E2E_TRACED_SHELL, contents / "MacOS" / "Real");
    write_info_plist(contents, "Real");
    expect_relaunched(restart(contents / "MacOS" / "launcher", args), contents / "MacOS" / "Real");
}

TEST_F(Restart, outside_a_bundle_the_binary_relaunches_itself) {
    auto program = dir / "plain" / "shell-copy";
    copy_executable(ORVANE_E2E_TRACED_SHELL, program);
    expect_relaunched(restart(program, args), program);
}

TEST_F(Restart, through_a_symbolic_link_nothing_is_relaunched_and_the_process_ends_with_zero) {
    auto real = dir / "real" / "Test.app" / "Contents";
    copy_executable(ORVANE_E2E_TRACED_SHELL, real / "MacOS" / "Real");
    write_info_plist(real, "Real");
    fs::create_directory_symlink(dir / "real", dir / "linked");
    // A relaunch would have started before the old process ended, so it would already be
    // our child here.
    EXPECT_EQ(restart(dir / "linked" / "Test.app" / "Contents" / "MacOS" / "Real", args), -1)
        << "a shell was relaunched through the link";
    EXPECT_EQ(server.loads(), 1);
}

TEST_F(Restart, the_links_a_launch_opened_are_not_opened_again_by_the_relaunched_process) {
    auto program = dir / "plain" / "shell-copy";
    copy_executable(ORVANE_E2E_TRACED_SHELL, program);
    const pid_t second = restart(program, {"orvane:restart/link", "--alpha"});
    ASSERT_GT(second, 0) << "nothing was relaunched";
    ASSERT_TRUE(server.wait_for_reports(2)) << "the relaunched shell never reported";
    EXPECT_EQ(server.current(), (std::vector<std::string>{R"(["orvane:restart/link"])", "null"}));
    auto argv = command_line(second);
    ASSERT_FALSE(argv.empty());
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), std::vector<std::string>{"--alpha"});
}

TEST_F(Restart, a_launch_with_arguments_but_no_link_opens_nothing) {
    server.set_restart(false);
    auto program = dir / "plain" / "shell-copy";
    copy_executable(ORVANE_E2E_TRACED_SHELL, program);
    StartedShell shell = start_shell_process(program, {"--flag"});
    ASSERT_GT(shell.pid, 0);
    lines = std::make_unique<EventLines>(shell.out);
    ASSERT_TRUE(server.wait_for_reports(1)) << "the shell never reported";
    EXPECT_EQ(server.current(), std::vector<std::string>{"null"});
    // An "opened" event would have come before the page loaded, so it is in the pipe by now.
    EXPECT_FALSE(lines->wait_for("run-event Opened", std::chrono::seconds(1)));
}

} // namespace

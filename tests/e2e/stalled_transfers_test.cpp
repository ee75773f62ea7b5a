// Quitting while update checks hang, as a person sees it: a real shell process whose page
// starts four checks through a proxy that accepts and never answers (no time limit, so
// only shutdown ends them), asks for a notification while they hang, then ends the
// application with `exit` 0. The checks must hold none of the threads other commands
// need, and the process must end promptly with the status asked for.

#include "session_bus.h"

#include "shell_process.h"

#include "../common/loopback_listener.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace orvane::e2e;
using Clock = std::chrono::steady_clock;

constexpr int kPagePort = 23000;
constexpr int kChecks = 4;

// Accepts connections on 127.0.0.1 and holds them open, reading nothing and saying
// nothing, until it stops.
class SilentListener {
  public:
    SilentListener() {
        const auto listener = orvane::testing::listen_on_loopback();
        m_fd = listener.fd;
        m_port = listener.port;
        if (m_port != 0)
            m_thread = std::thread([this] { serve(); });
    }
    ~SilentListener() {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : m_held)
            ::close(fd);
        ::close(m_fd);
    }
    int port() const { return m_port; }
    int accepted() const { return m_accepted.load(); }
    bool wait_for(int count, std::chrono::seconds limit) const {
        const auto deadline = Clock::now() + limit;
        while (accepted() < count && Clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return accepted() >= count;
    }

  private:
    void serve() {
        while (!m_stopping) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            int client = ::accept(m_fd, nullptr, nullptr);
            if (client < 0)
                continue;
            m_held.push_back(client);
            ++m_accepted;
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
    std::vector<int> m_held; // the serving thread's until it is joined
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_accepted{0};
};

// The page, and what it reports back: "/report?what=…&value=…" from the page's fetches.
class QuitPageServer {
  public:
    QuitPageServer(int proxy_port, const SilentListener& listener) {
        m_server.Get("/", [proxy_port](const httplib::Request&, httplib::Response& res) {
            res.set_content(page(proxy_port), "text/html");
        });
        // Answers once every check holds its connection, so the notification is asked for
        // while all of them hang.
        m_server.Get("/hanging", [&listener](const httplib::Request&, httplib::Response& res) {
            listener.wait_for(kChecks, 30s);
            res.set_content("", "text/plain");
        });
        m_server.Get("/report", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            m_reports[req.get_param_value("what")].push_back(req.get_param_value("value"));
            res.set_content("", "text/plain");
        });
        m_bound = m_server.bind_to_port("127.0.0.1", kPagePort);
        if (m_bound)
            m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~QuitPageServer() {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool bound() const { return m_bound; }

    // The values reported under `what`, once there is one; none after the limit.
    std::optional<std::vector<std::string>> wait_for(const std::string& what, std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            {
                std::lock_guard lock(m_mutex);
                if (auto it = m_reports.find(what); it != m_reports.end())
                    return it->second;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }
    std::vector<std::string> reports(const std::string& what) {
        std::lock_guard lock(m_mutex);
        return m_reports[what];
    }

  private:
    static std::string page(int proxy_port) {
        return R"(<!doctype html><script>
const invoke = (cmd, args) => window.__VOSSA_INTERNALS__.invoke(cmd, args)
const report = (what, value) => fetch('/report?' + new URLSearchParams({what, value: String(value)}))
addEventListener('load', async () => {
  for (let i = 0; i < )" +
               std::to_string(kChecks) + R"(; i++)
    invoke('plugin:updater|check', {proxy: 'http://127.0.0.1:)" +
               std::to_string(proxy_port) + R"('}).then((r) => report('check', r), (e) => report('check', e))
  await fetch('/hanging')
  await invoke('plugin:notification|notify', {options: {title: 'While the checks hang'}})
    .then(() => report('notify', 'ok'), (e) => report('notify', e))
  await report('exiting', 'now')
  invoke('plugin:process|exit', {code: 0})
})
</script>)";
    }

    httplib::Server m_server;
    std::thread m_thread;
    bool m_bound = false;
    std::mutex m_mutex;
    std::map<std::string, std::vector<std::string>> m_reports;
};

TEST(StalledTransfers, hanging_checks_leave_notify_answering_and_exit_ends_the_process_within_two_seconds) {
    PrivateSessionBus bus;
    NotificationDaemon daemon;
    if (auto failed = bus.start(); !failed.empty())
        GTEST_SKIP() << "needs a session bus: " << failed;
    if (auto failed = daemon.start(); !failed.empty())
        GTEST_SKIP() << "needs a notification daemon: " << failed;
    SilentListener proxy;
    ASSERT_NE(proxy.port(), 0);
    QuitPageServer server(proxy.port(), proxy);
    ASSERT_TRUE(server.bound()) << "port " << kPagePort << " is taken";

    StartedShell shell = start_shell_process(ORVANE_E2E_EXIT_SHELL, {});
    ASSERT_GT(shell.pid, 0);
    EventLines lines(shell.out);
    // Whatever happens below, the shell does not outlive the test.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (::kill(pid, 0) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reaper{shell.pid};

    ASSERT_TRUE(lines.wait_for("run-event Ready ")) << "the shell never became ready";
    ASSERT_TRUE(proxy.wait_for(kChecks, 45s)) << "only " << proxy.accepted() << " checks reached the proxy";
    auto notify = server.wait_for("notify", 30s);
    ASSERT_TRUE(notify) << "notify never answered while the checks hung";
    EXPECT_EQ(*notify, std::vector<std::string>{"ok"});

    ASSERT_EQ(lines.wait_for("run-event ExitRequested "), "run-event ExitRequested 0");
    ASSERT_EQ(lines.wait_for("run-event Exit"), "run-event Exit");
    const auto exit_seen = Clock::now();
    auto status = wait_exit(shell.pid, 10s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - exit_seen);
    ASSERT_TRUE(status) << "the process still runs 10 s after `Exit`";
    EXPECT_LE(took, 2000ms) << "the process took " << took.count() << " ms to end after `Exit`";
    RecordProperty("ms_from_exit_to_end", static_cast<int>(took.count()));
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    // The checks hung until the end: none answered.
    EXPECT_EQ(server.reports("check"), std::vector<std::string>{});
    EXPECT_EQ(proxy.accepted(), kChecks);
}

} // namespace

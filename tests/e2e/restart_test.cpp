// Restart as a person sees it: a real shell process, copied into a throw-away bundle (or
// beside it, or behind a symbolic link), whose page asks for `restart`. The test process
// adopts orphans (a child subreaper), so the relaunched instance becomes its child and
// can be inspected and ended by the test. The shells share a private session bus, so the
// relaunched one must take over the single-instance name the old one held.

#include "session_bus.h"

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

constexpr int kPagePort = 23000;

// The page of the first load asks for a restart; every later load is left alone.
class RestartPageServer {
  public:
    RestartPageServer() {
        m_server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
            bool first = m_loads.fetch_add(1) == 0;
            res.set_content(first ? "<!doctype html><script>addEventListener('load', () => "
                                    "window.__VOSSA_INTERNALS__.invoke('plugin:process|restart'));</script>"
                                  : "<!doctype html><p>relaunched</p>",
                            "text/html");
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
    bool m_bound = false;
};

// Reads the shells' run-event lines from one pipe; both instances write to it.
class EventLines {
  public:
    explicit EventLines(int fd) : m_fd(fd) {}
    ~EventLines() { ::close(m_fd); }

    // Waits for a line holding `prefix` and answers it from there. Other programs of the
    // shells (the web engine's helpers) share the pipe, so a report may follow their text
    // on the same line.
    std::optional<std::string> wait_for(const std::string& prefix, std::chrono::seconds limit = 45s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (; m_next < m_lines.size(); ++m_next) {
                if (size_t at = m_lines[m_next].find(prefix); at != std::string::npos)
                    return m_lines[m_next++].substr(at);
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char buf[4096];
            ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                return std::nullopt;
            m_partial.append(buf, static_cast<size_t>(n));
            for (size_t nl; (nl = m_partial.find('\n')) != std::string::npos;) {
                m_lines.push_back(m_partial.substr(0, nl));
                m_partial.erase(0, nl + 1);
            }
        }
    }
    const std::vector<std::string>& all() const { return m_lines; }

  private:
    int m_fd;
    std::vector<std::string> m_lines;
    size_t m_next = 0;
    std::string m_partial;
};

struct Started {
    pid_t pid = -1;
    int out = -1;
};

Started start(const fs::path& program, const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (rc != 0) {
        ::close(pipe_fds[0]);
        return {};
    }
    return {pid, pipe_fds[0]};
}

// Waits for `pid` to end; its status, or nothing after the limit.
std::optional<int> wait_exit(pid_t pid, std::chrono::seconds limit = 30s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0)
            return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> command_line(pid_t pid) {
    std::vector<std::string> out;
    std::string raw = read_text("/proc/" + std::to_string(pid) + "/cmdline");
    for (size_t at = 0; at < raw.size();) {
        size_t end = raw.find('\0', at);
        out.push_back(raw.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// The children of this process whose executable lies under `dir` (the relaunched shells).
std::vector<pid_t> shells_under(const fs::path& dir) {
    std::vector<pid_t> out;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code ec;
        auto exe = fs::read_symlink(entry.path() / "exe", ec);
        if (!ec && exe.string().rfind(dir.string(), 0) == 0)
            out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return out;
}

void copy_executable(const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(ORVANE_E2E_TRACED_SHELL, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all, fs::perm_options::add);
}

void write_info_plist(const fs::path& contents, const std::string& executable) {
    std::ofstream(contents / "Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                              "<plist version=\"1.0\"><dict>\n"
                                              "  <key>CFBundleName</key><string>Test</string>\n"
                                              "  <key>CFBundleExecutable</key><string>"
                                           << executable << "</string>\n</dict></plist>\n";
}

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
        for (pid_t pid : shells_under(dir)) {
            ::kill(pid, SIGTERM);
            wait_exit(pid, 10s);
        }
        // WebKit's helpers of an ended shell were adopted too; they end with it.
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Runs `program`, lets its page ask for a restart and checks the old process's exit
    // sequence; answers the relaunched process, or -1 when none started.
    pid_t restart(const fs::path& program, const std::vector<std::string>& arguments) {
        Started first = start(program, arguments);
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
    copy_executable(contents / "MacOS" / "launcher");
    copy_executable(contents / "MacOS" / "Real");
    write_info_plist(contents, "Real");
    expect_relaunched(restart(contents / "MacOS" / "launcher", args), contents / "MacOS" / "Real");
}

TEST_F(Restart, outside_a_bundle_the_binary_relaunches_itself) {
    auto program = dir / "plain" / "shell-copy";
    copy_executable(program);
    expect_relaunched(restart(program, args), program);
}

TEST_F(Restart, through_a_symbolic_link_nothing_is_relaunched_and_the_process_ends_with_zero) {
    auto real = dir / "real" / "Test.app" / "Contents";
    copy_executable(real / "MacOS" / "Real");
    write_info_plist(real, "Real");
    fs::create_directory_symlink(dir / "real", dir / "linked");
    // A relaunch would have started before the old process ended, so it would already be
    // our child here.
    EXPECT_EQ(restart(dir / "linked" / "Test.app" / "Contents" / "MacOS" / "Real", args), -1)
        << "a shell was relaunched through the link";
    EXPECT_EQ(server.loads(), 1);
}

} // namespace

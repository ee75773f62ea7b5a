/*
 * Starts shell processes with their output on a pipe, follows that output line by line, and finds,
 * inspects and ends processes through /proc. A test hands the descriptor from start_shell_process
 * to an EventLines, waits for event lines in the order they are expected, then collects the exit
 * status with wait_exit. Processes the test did not start itself are found by the path of their
 * executable.
 */
#include "shell_process.h"

#include <fstream>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orvane::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The object owns the descriptor it reads from, so nobody else may close it.
EventLines::~EventLines() {
    ::close(m_fd);
}

std::optional<std::string> EventLines::wait_for(const std::string& prefix, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // m_next moves past every line looked at, matching or not, so each call searches only what
        // follows the previous match. Waiting for "run-event Exit" after "run-event ExitRequested
        // " therefore cannot match the earlier line again.
        for (; m_next < m_lines.size(); ++m_next) {
            // The prefix may stand anywhere in a line, and the answer starts at it: "x run-event
            // Ready 7" gives "run-event Ready 7".
            if (size_t at = m_lines[m_next].find(prefix); at != std::string::npos)
                return m_lines[m_next++].substr(at);
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return std::nullopt;
        char buf[4096];
        ssize_t n = ::read(m_fd, buf, sizeof buf);
        // End of file comes only when every process holding the write end has closed it, so a
        // relaunched process that inherited it keeps the pipe alive.
        if (n <= 0)
            return std::nullopt;
        m_partial.append(buf, static_cast<size_t>(n));
        // Only complete lines are moved out; the rest stays in m_partial until a later read brings
        // its newline.
        for (size_t nl; (nl = m_partial.find('\n')) != std::string::npos;) {
            m_lines.push_back(m_partial.substr(0, nl));
            m_partial.erase(0, nl + 1);
        }
    }
}

StartedShell start_shell_process(const fs::path& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& environment) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    // The argument and environment arrays only borrow their strings, which must stay alive until
    // posix_spawn returns. The program is used as a path, with no search in PATH.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    // posix_spawn returns the error number itself. With no child there is no reader for the pipe,
    // so its read end is closed here too.
    if (rc != 0) {
        ::close(pipe_fds[0]);
        return {};
    }
    return {pid, pipe_fds[0]};
}

// Gives the raw wait status, to be read with WIFEXITED and its relatives. Success reaps the
// process, so a second call for the same pid finds no child and gives nullopt, as a timeout does.
std::optional<int> wait_exit(pid_t pid, std::chrono::seconds limit) {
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

namespace {

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

std::vector<std::string> command_line(pid_t pid) {
    std::vector<std::string> out;
    std::string raw = read_text("/proc/" + std::to_string(pid) + "/cmdline");
    // Each argument ends with a NUL, so empty ones survive: "a", NUL, NUL gives "a" and "". A
    // process that is gone reads as empty text and gives an empty list.
    for (size_t at = 0; at < raw.size();) {
        size_t end = raw.find('\0', at);
        out.push_back(raw.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::vector<pid_t> shells_under(const fs::path& dir) {
    std::vector<pid_t> out;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code ec;
        auto exe = fs::read_symlink(entry.path() / "exe", ec);
        // The link cannot be read for a process that has just ended or belongs to another user;
        // such entries are skipped. It holds the resolved path, so a program started through a
        // symbolic link is listed under its real directory.
        if (!ec && exe.string().rfind(dir.string(), 0) == 0)
            out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return out;
}

void end_shells_under(const fs::path& dir) {
    for (pid_t pid : shells_under(dir)) {
        ::kill(pid, SIGTERM);
        // Reaps the shell if it ends within 10 seconds; after that the loop moves on without it.
        wait_exit(pid, 10s);
    }
    // WebKit's helpers of an ended shell were adopted too; they end with it.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

void copy_executable(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all, fs::perm_options::add);
}

// The directory must already exist, because the stream does not create it; copying an executable
// into its MacOS directory first does that.
void write_info_plist(const fs::path& contents, const std::string& executable) {
    std::ofstream(contents / "Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                              "<plist version=\"1.0\"><dict>\n"
                                              "  <key>CFBundleName</key><string>Test</string>\n"
                                              "  <key>CFBundleExecutable</key><string>"
                                           << executable << "</string>\n</dict></plist>\n";
}

} // namespace orvane::e2e

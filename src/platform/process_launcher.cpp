#include "platform/process_launcher.h"

#include "support/os_error.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::platform {

namespace {

// The program's file: `program` itself when it names a path, else the first executable
// regular file of that name on PATH.
Result<std::string> find_program(const std::string& program) {
    auto executable = [](const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    if (program.find('/') != std::string::npos) {
        if (executable(program))
            return program;
        return make_error(os_error_text(errno != 0 ? errno : EACCES));
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto end = dirs.find(':');
        std::string dir(dirs.substr(0, end));
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (executable(candidate))
            return candidate;
        if (end == std::string_view::npos)
            break;
        dirs.remove_prefix(end + 1);
    }
    return make_error(os_error_text(ENOENT));
}

// Everything the child needs, made before fork: after it only async-signal-safe calls.
struct Prepared {
    std::string file;
    std::vector<std::string> texts;
    std::vector<char*> argv;
};

Result<Prepared> prepare(const LaunchCommand& command) {
    Prepared p;
    p.file = TRY(find_program(command.program));
    p.texts.push_back(command.program);
    p.texts.insert(p.texts.end(), command.arguments.begin(), command.arguments.end());
    for (auto& text : p.texts)
        p.argv.push_back(text.data());
    p.argv.push_back(nullptr);
    return p;
}

// In the child: null streams, default signals, no inherited descriptors but the report
// pipe (close-on-exec), then the program. On failure the errno goes down the pipe.
[[noreturn]] void exec_child(const Prepared& p, int report) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        sigaction(signal, &dfl, nullptr);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (null > 2)
            ::close(null);
    }
    ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    ::execv(p.file.c_str(), p.argv.data());
    const int code = errno;
    [[maybe_unused]] auto written = ::write(report, &code, sizeof code);
    ::_exit(127);
}

// The errno the child reported, or 0 when the program started (the pipe closed on exec).
int read_report(int fd) {
    int code = 0;
    size_t got = 0;
    while (got < sizeof code) {
        const ssize_t n = ::read(fd, reinterpret_cast<char*>(&code) + got, sizeof code - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    return got == sizeof code ? code : 0;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

LaunchCommand open_command(const std::string& target) {
    return {"xdg-open", {target}};
}

LaunchCommand open_with_command(const std::string& target, const std::string& application) {
    // GTK reads its own options ("--gtk-module=…" loads a library) anywhere before "--".
    return {"gtk-launch", {"--", application, target}};
}

std::string command_line_text(const LaunchCommand& command) {
    std::string text = "\"" + command.program + "\"";
    for (const auto& argument : command.arguments)
        text += " \"" + argument + "\"";
    return text;
}

std::string wait_status_text(int status) {
    if (WIFEXITED(status))
        return "exit status: " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = ::sigabbrev_np(signal);
        std::string text = "signal: " + std::to_string(signal);
        if (name)
            text += std::string(" (SIG") + name + ")";
        if (WCOREDUMP(status))
            text += " (core dumped)";
        return text;
    }
    return "wait status: " + std::to_string(status);
}

namespace {

// Forks with a pipe on which the child reports a failed start (its errno). The child runs
// `in_child` with the pipe's write end and never comes back; the parent gets the child
// and the pipe's read end.
template <typename Child>
Result<std::pair<pid_t, int>> fork_reporting(Child in_child) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return make_error(os_error_text(errno));
    const pid_t child = ::fork();
    if (child < 0) {
        const int code = errno;
        ::close(report[0]);
        ::close(report[1]);
        return make_error(os_error_text(code));
    }
    if (child == 0) {
        ::close(report[0]);
        in_child(report[1]);
        ::_exit(127);
    }
    ::close(report[1]);
    return std::pair{child, report[0]};
}

} // namespace

Result<void> spawn_detached(const LaunchCommand& command) {
    const Prepared p = TRY(prepare(command));
    // The first child only starts the program in a session of its own and ends, so the
    // program is nobody's child here.
    auto [child, report] = TRY(fork_reporting([&p](int report_fd) {
        const pid_t program = ::fork();
        if (program < 0) {
            const int code = errno;
            [[maybe_unused]] auto written = ::write(report_fd, &code, sizeof code);
            ::_exit(1);
        }
        if (program > 0)
            ::_exit(0);
        ::setsid();
        exec_child(p, report_fd);
    }));
    wait_for(child);
    const int code = read_report(report);
    ::close(report);
    if (code != 0)
        return make_error(os_error_text(code));
    return {};
}

Result<void> run_to_exit(const LaunchCommand& command) {
    const Prepared p = TRY(prepare(command));
    auto [child, report] = TRY(fork_reporting([&p](int report_fd) { exec_child(p, report_fd); }));
    const int code = read_report(report);
    ::close(report);
    const int status = wait_for(child);
    if (code != 0)
        return make_error(os_error_text(code));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return make_error("Launcher " + command_line_text(command) + " failed with " +
                          wait_status_text(status));
    return {};
}

} // namespace orvane::platform

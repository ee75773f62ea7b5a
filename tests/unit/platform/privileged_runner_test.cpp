// The elevating runner on a desktop without an authentication agent: pkexec then falls back
// to asking for the password on the controlling terminal, which nobody watches while the
// window waits for the install. Started in a session of its own it has no terminal and
// fails at once, even when the shell itself was started from one.

#include "platform/privileged_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A stand-in for pkexec with no agent to ask: with a controlling terminal it waits for a
// password typed there, as polkit's text agent does; without one it ends with pkexec's
// status for a refused authorization.
fs::path agentless_pkexec(const fs::path& dir) {
    auto program = dir / "pkexec";
    std::ofstream(program) << "#!/bin/sh\n"
                              "if (exec 3</dev/tty) 2>/dev/null; then\n"
                              "  read -r password </dev/tty\n"
                              "  exec \"$@\"\n"
                              "fi\n"
                              "echo 'Error creating textual authentication agent' >&2\n"
                              "exit 127\n";
    fs::permissions(program, fs::perms(0755));
    return program;
}

// Runs `body` in a child process that leads a session of its own with a pseudo-terminal
// as its controlling terminal and standard input, as a shell started from a terminal
// has; its exit status is the answer. None when it did not end within `limit` (it and
// what it started in its process group are ended then).
std::optional<int> with_a_terminal(const std::function<int()>& body, std::chrono::milliseconds limit) {
    pid_t child = ::fork();
    if (child == 0) {
        int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (::setsid() < 0 || master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            ::_exit(90);
        // The first terminal a session leader opens becomes its controlling terminal.
        int terminal = ::open(::ptsname(master), O_RDWR);
        if (terminal < 0 || ::dup2(terminal, 0) < 0)
            ::_exit(91);
        ::_exit(body());
    }
    if (child < 0)
        return std::nullopt;
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ElevatingRunner, without_an_authentication_agent_fails_within_2_s_even_from_a_terminal) {
    char name[] = "/tmp/orvane-privileged-XXXXXX";
    const fs::path dir = ::mkdtemp(name);
    const auto elevator = agentless_pkexec(dir);
    auto runner = make_elevating_runner(elevator.string());
    const std::string script = R"(do shell script "true" with administrator privileges)";

    enum : int { kFailedInTime = 0, kSucceeded = 1, kFailedLate = 2 };
    auto outcome = with_a_terminal(
        [&] {
            auto started = std::chrono::steady_clock::now();
            auto result = runner->run(script);
            if (result)
                return int(kSucceeded);
            return std::chrono::steady_clock::now() - started < 2s ? int(kFailedInTime) : int(kFailedLate);
        },
        10s);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    ASSERT_TRUE(outcome) << "still waiting for a password on the terminal after 10 s";
    EXPECT_EQ(*outcome, kFailedInTime);
}

} // namespace
} // namespace orvane::platform

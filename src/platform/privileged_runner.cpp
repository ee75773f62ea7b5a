#include "platform/privileged_runner.h"

#include "support/script_quoting.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace orvane::platform {

namespace {

constexpr std::string_view kStatementStart = "do shell script ";
constexpr std::string_view kStatementEnd = " with administrator privileges";

class ElevatingRunner final : public PrivilegedRunner {
  public:
    explicit ElevatingRunner(std::string elevator) : m_elevator(std::move(elevator)) {}

    Result<void> run(const std::string& script) override {
        auto command = TRY(read_privileged_statement(script));
        std::string shell = "/bin/sh", flag = "-c";
        std::vector<char*> argv{m_elevator.data(), shell.data(), flag.data(), command.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        if (::posix_spawn_file_actions_init(&actions) != 0)
            return make_error("the privileged command cannot be started");
        if (::posix_spawnattr_init(&attributes) != 0) {
            ::posix_spawn_file_actions_destroy(&actions);
            return make_error("the privileged command cannot be started");
        }
        // The display, bus and web engine connections stay with the shell.
        ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // A session of its own has no controlling terminal: with no graphical agent, pkexec
        // then fails at once instead of asking for the password on the terminal the shell
        // was started from, while the window waits on the main thread.
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        pid_t pid = -1;
        int spawned = ::posix_spawnp(&pid, m_elevator.c_str(), &actions, &attributes, argv.data(), environ);
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return make_error(m_elevator + " cannot be started");
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR)
                return make_error("the privileged command was lost");
        }
        // pkexec ends with 126 when the request was dismissed and 127 when not authorized.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return make_error("the privileged command was cancelled or failed");
        return {};
    }

  private:
    std::string m_elevator;
};

class RefusingRunner final : public PrivilegedRunner {
  public:
    Result<void> run(const std::string&) override {
        return make_error("no administrator authentication is available here");
    }
};

} // namespace

Result<std::string> read_privileged_statement(std::string_view script) {
    if (!script.starts_with(kStatementStart))
        return make_error("the script is not a `do shell script` statement");
    size_t end = 0;
    auto command = TRY(script_quoting::read_applescript_string(script.substr(kStatementStart.size()), end));
    // end counts from the opening quote, so the prefix length is added back: for the literal "id",
    // 16 + 4 starts the comparison at offset 20. The match is exact, so even a trailing newline is
    // refused.
    if (script.substr(kStatementStart.size() + end) != kStatementEnd)
        return make_error("the script does not ask for administrator privileges alone");
    return command;
}

std::unique_ptr<PrivilegedRunner> make_elevating_runner(std::string elevator) {
    return std::make_unique<ElevatingRunner>(std::move(elevator));
}

std::unique_ptr<PrivilegedRunner> make_refusing_runner() {
    return std::make_unique<RefusingRunner>();
}

} // namespace orvane::platform

#pragma once

// The Launcher of desktops where opening is a program: "xdg-open <target>" for the
// default handler, "gtk-launch -- <application> <target>" for a named application (its
// desktop entry id, as macOS's "open -a" takes an application name). Programs are found
// on PATH when launched.
//
// Threads: thread-safe; each call forks from the calling thread.

#include "platform/launcher.h"

#include <string>
#include <vector>

namespace orvane::platform {

struct LaunchCommand {
    std::string program;
    std::vector<std::string> arguments;
    bool operator==(const LaunchCommand&) const = default;
};

LaunchCommand open_command(const std::string& target);
LaunchCommand open_with_command(const std::string& target, const std::string& application);

// The program and each argument in double quotes, separated by spaces.
std::string command_line_text(const LaunchCommand& command);
// A wait status as people read it: "exit status: 3", "signal: 9 (SIGKILL)".
std::string wait_status_text(int status);

// Starts `command` detached: a child forks the program's process and exits at once; the
// program's process starts a session of its own (so it survives the shell), with its
// standard streams on the null device and default signal handling. Returns once the
// program runs, or the system's error when it cannot be started.
Result<void> spawn_detached(const LaunchCommand& command);
// Runs `command` with its standard streams on the null device and waits for it. A
// non-zero exit is the launcher-failed error; a start failure the system's error.
Result<void> run_to_exit(const LaunchCommand& command);

class ProcessLauncher final : public Launcher {
  public:
    Result<void> open(const std::string& target) override { return spawn_detached(open_command(target)); }
    Result<void> open_with(const std::string& target, const std::string& application) override {
        return run_to_exit(open_with_command(target, application));
    }
};

} // namespace orvane::platform

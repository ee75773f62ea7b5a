#pragma once

// Running the updater's privileged replacement script: the desktop asks the user to
// authenticate as an administrator, then runs the script's shell command with those
// rights. On macOS this is the system's script runner; on Linux an elevating program
// (pkexec, which shows polkit's authentication request) stands in for it.

#include "support/error.h"

#include <memory>
#include <string>
#include <string_view>

namespace orvane::platform {

class PrivilegedRunner {
  public:
    virtual ~PrivilegedRunner() = default;

    // Main thread; blocks until the command has ended, the authentication request
    // included. An error when the script cannot be read, the user cancels, or the command
    // cannot run or fails.
    virtual Result<void> run(const std::string& script) = 0;
};

// The shell command of the one statement the updater writes,
// `do shell script "<command>" with administrator privileges` (the command an AppleScript
// string literal); anything else is refused as a script that does not compile.
Result<std::string> read_privileged_statement(std::string_view script);

// Runs the statement's command as `<elevator> /bin/sh -c <command>` and waits for it: the
// elevator (found through the search path) authenticates the user and runs the rest as
// root; exit status 0 is success. The elevator runs in a session of its own, without a
// controlling terminal and with standard input from /dev/null, so it can only ask through
// the desktop's authentication agent and fails at once without one. A test puts a program
// of its own in pkexec's place.
std::unique_ptr<PrivilegedRunner> make_elevating_runner(std::string elevator = "pkexec");

// Refuses every script (a desktop with no way to authenticate).
std::unique_ptr<PrivilegedRunner> make_refusing_runner();

} // namespace orvane::platform

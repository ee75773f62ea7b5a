#pragma once

// Opening URLs and files in other applications: the desktop's opener ("xdg-open" here,
// "/usr/bin/open" on macOS) picks the handler, or a named application takes the target.
//
// Threads: thread-safe; both calls block the calling thread (a worker, never the main
// thread) until the opener has started, or, with an application, until it has finished.

#include "support/error.h"

#include <string>

namespace orvane::platform {

class Launcher {
  public:
    virtual ~Launcher() = default;

    // Hands `target` to the desktop's opener, detached from the shell (it survives it,
    // its standard streams on the null device). Returns once the opener has started; a
    // failure to start is the system's error text.
    virtual Result<void> open(const std::string& target) = 0;
    // Opens `target` with the application named `application` and waits for the
    // launcher to finish: a non-zero exit is "Launcher <command line> failed with
    // <status>", a failure to start the system's error text.
    virtual Result<void> open_with(const std::string& target, const std::string& application) = 0;
};

} // namespace orvane::platform

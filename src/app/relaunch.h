#pragma once

// Starting a new instance of the application and ending this one.

#include <string>
#include <vector>

namespace orvane {

// The process's command-line arguments, recorded by the entry point at start-up.
void record_launch_arguments(int argc, char** argv);
const std::vector<std::string>& launch_arguments();

// Starts the running executable again with the launch arguments (without the program
// name), does not wait for it, and ends this process with status 0. A failure to start
// the new process is ignored.
[[noreturn]] void relaunch();

} // namespace orvane

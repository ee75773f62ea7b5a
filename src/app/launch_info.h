#pragma once

// What the process was started with, recorded by the entry point before anything can
// change it: a relaunch passes the same arguments on, and the starting binary resolves a
// relative program path against the directory the process started in.

#include <string>
#include <vector>

namespace orvane {

void record_launch(int argc, char** argv);

// The command-line arguments, program name first; empty when nothing was recorded.
const std::vector<std::string>& launch_arguments();
// The working directory at start; empty when nothing was recorded.
const std::string& launch_directory();

} // namespace orvane

#pragma once

// The commands of the "path" plugin: base directories and path texts. Each answers from
// its arguments, the environment and the file system alone.

#include "ipc/call.h"

namespace orvane::plugins::path {

// Answers the call when it names one of the commands; false otherwise.
bool run_path_command(ipc::Invoke& invoke);

} // namespace orvane::plugins::path

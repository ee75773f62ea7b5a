#pragma once

// The WebKit web processes this process started, read from /proc.

#include <sys/types.h>

#include <vector>

namespace orvane::e2e {

std::vector<pid_t> web_processes();

} // namespace orvane::e2e

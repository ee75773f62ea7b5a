#pragma once

// The path of the running executable, found once per process at its first need (resource
// lookup, relaunch, update) and reused afterwards.

#include "support/error.h"

#include <string>

namespace orvane {

// The executable path the system reports, canonicalised; an error when that path or one
// of its ancestor directories is a symbolic link (checked from the executable upwards,
// passing over ancestors whose status cannot be read).
Result<std::string> starting_binary();

} // namespace orvane

#pragma once

// What makes a directory an application bundle that can start: "Contents/MacOS" holding
// an executable file, the one "CFBundleExecutable" of "Contents/Info.plist" names when the
// property list names one (relaunch starts that file). The installer checks a new bundle
// before the running one is moved aside; the release tool checks one before signing it.
// Thread-safe.

#include "support/error.h"

#include <filesystem>

namespace orvane::update {

// Nothing when `bundle` can start; otherwise why not, as a clause for the caller's
// sentence: "it has no Contents/MacOS directory", "Contents/MacOS holds no executable
// file", "Contents/MacOS/App, which its Info.plist names, is not an executable file".
Result<void> check_bundle_starts(const std::filesystem::path& bundle);

} // namespace orvane::update

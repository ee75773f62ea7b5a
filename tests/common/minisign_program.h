#pragma once

// The minisign program, for the tests that cross-check our files with it. Without it such
// a test skips, saying why, rather than passing as though the check had run.

#include <cstdlib>

namespace orvane::testing {

inline constexpr const char* kNoMinisignProgram =
    "the minisign program is not installed (scripts/install-deps.sh installs it)";

inline bool have_minisign_program() {
    return std::system("command -v minisign >/dev/null 2>&1") == 0;
}

} // namespace orvane::testing

#pragma once

// Installing a verified release archive over the application bundle: unpack it into a
// fresh directory, check that the new bundle can start, move the running bundle aside,
// move the new one into its place, touch it, and remove both temporary directories
// whatever the outcome. The directories are made beside the bundle, hidden, so each move
// is a rename on one file system. When the bundle may not be moved, the replacement runs
// as a privileged script instead; when even its directory may not be written, the archive
// is unpacked in the system's temporary directory and that script moves it across. Runs
// on the calling thread (a worker); it neither stops nor restarts the application.

#include "support/error.h"
#include "update/file_moves.h"
#include "update/platform_values.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace orvane::update {

inline constexpr const char* kMoveIntoPlaceFailed = "Failed to move the new app into place";
inline constexpr const char* kBackupPrefix = "vossa_current_app";
inline constexpr const char* kExtractionPrefix = "vossa_updated_app";
inline constexpr const char* kManagedByPackageManager =
    "this installation is managed by the system's package manager; update it with the package manager";

// Runs the privileged replacement script (privileged_script.h) and waits for it; an error
// when it could not run, was cancelled or failed.
using PrivilegedRun = std::function<Result<void>(const std::string& script)>;

struct InstallEnvironment {
    PrivilegedRun run_privileged;
    FileMoves* moves = &system_file_moves();
    // This executable's package kind; a package manager's kind is refused.
    std::string_view package_kind = update::package_kind();
};

// An installation the package manager owns (a "deb" or "rpm" package kind) is refused
// with kManagedByPackageManager before anything is touched. `install_path` must be an
// application bundle (it holds "Contents/MacOS"): any other
// directory is refused before anything is touched. An unpacked bundle that cannot start
// (bundle_layout.h) fails with "The new app cannot start: <why>" and nothing moves. When the new bundle
// cannot be placed after the running one was moved aside, the running one is moved back first; should even
// that fail, it is left in the backup directory, which the error names.
Result<void> install_release(std::span<const std::uint8_t> archive, const std::filesystem::path& install_path,
                             const InstallEnvironment& environment);

} // namespace orvane::update

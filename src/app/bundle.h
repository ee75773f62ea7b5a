#pragma once

// The application bundle layout: an executable in "Contents/MacOS" whose sibling
// "Contents/Info.plist" names the bundle's executable. Relaunch and the updater's
// install read it.

#include <filesystem>
#include <optional>
#include <string>

namespace orvane {

// The bundle's executable ("CFBundleExecutable" of "Contents/Info.plist", XML or binary)
// when `binary` sits in a "Contents/MacOS" directory and the property list reads as a
// dictionary with that entry as a string; nothing otherwise.
std::optional<std::filesystem::path> bundle_executable(const std::filesystem::path& binary);

// What a relaunch starts: the bundle's executable when there is one, else `binary`.
std::filesystem::path relaunch_target(const std::filesystem::path& binary);

// Where an update is installed: the application bundle (two levels above the executable's
// directory when that directory's path holds "Contents/MacOS"), else the executable's
// directory. None when a level is missing.
std::optional<std::filesystem::path> update_install_path(const std::filesystem::path& binary);

} // namespace orvane

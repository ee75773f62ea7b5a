#pragma once

// The script that replaces a bundle the user may not move: one AppleScript statement,
// `do shell script "<command>" with administrator privileges`, whose command removes the
// install path and, only if that worked, moves the unpacked bundle there. Pure.

#include <filesystem>
#include <string>

namespace orvane::update {

// rm -rf '<install path>' && mv -f '<extraction directory>' '<install path>', each path one
// shell word taken literally.
std::string replacement_command(const std::filesystem::path& install_path,
                                const std::filesystem::path& extraction_directory);

// The command as an AppleScript string literal inside the statement.
std::string privileged_replacement_script(const std::filesystem::path& install_path,
                                          const std::filesystem::path& extraction_directory);

} // namespace orvane::update

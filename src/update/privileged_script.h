#pragma once

// The script that replaces a bundle the user may not move: one AppleScript statement,
// `do shell script "<command>" with administrator privileges`, whose command removes the
// install path and, only if that worked, moves the unpacked bundle there. Pure.

#include <filesystem>
#include <string>

namespace orvane::update {

// rm -rf '<install path>' && mv -f '<extraction directory>' '<install path>', each path one
// shell word taken literally.
//
// With a `staging` path (a fresh name beside the install path), the extraction directory
// lies on another file system, where a move is a copy that may fail half-way: the new
// bundle is first moved to `staging`, and only once it is whole there is the old one
// removed and the staged one renamed into place. Whatever fails, the staged copy is
// removed and the command ends with status 1; a `staging` path that already exists stops
// it before anything moves.
std::string replacement_command(const std::filesystem::path& install_path,
                                const std::filesystem::path& extraction_directory,
                                const std::filesystem::path& staging = {});

// The command as an AppleScript string literal inside the statement.
std::string privileged_replacement_script(const std::filesystem::path& install_path,
                                          const std::filesystem::path& extraction_directory,
                                          const std::filesystem::path& staging = {});

} // namespace orvane::update

#pragma once

// Unpacking a release archive: a gzip stream (one member) holding a tar archive whose
// entries sit under one top-level directory, the bundle. The first component of every
// entry is dropped, so the bundle's contents land directly in the target directory.
// Thread-safe (no process-wide state such as the working directory is used).

#include "support/error.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace orvane::update {

// Directories, regular files (with their owner, group and others permission bits), symbolic
// and hard links are created in archive order, modification times applied, and an
// existing file is replaced; other entry kinds (devices, pipes) are skipped. Refused, with
// nothing more written: an entry outside the directory (absolute, "..", a hard link to
// such a place, or a path through a symbolic link), a file standing for the top-level
// directory itself, and an archive with no entries. Errors carry the gzip reader's text
// ("invalid gzip header", "corrupt deflate stream", "unexpected end of file"), the tar
// reader's, or the system's.
Result<void> extract_bundle_archive(std::span<const std::uint8_t> archive,
                                    const std::filesystem::path& directory);

// Where an entry goes, relative to the target directory: its path without the first
// component, with empty and "." components left out ("" for the top-level directory).
// Absolute paths and ".." components are refused.
Result<std::string> entry_place(std::string_view entry_path);

} // namespace orvane::update

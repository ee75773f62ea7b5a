#pragma once

// The file operations the installation's moves are made of, behind a small interface so a
// test can fail one of them (a permission refused, a disk gone) without a real fault.
// Thread-safe.

#include <filesystem>
#include <system_error>

namespace orvane::update {

class FileMoves {
  public:
    virtual ~FileMoves() = default;
    // rename(2): no copying across file systems.
    virtual std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Removes a file, a link or a directory tree; nothing there is no error.
    virtual std::error_code remove_all(const std::filesystem::path& path) = 0;
    // Whether anything, a dangling link included, is at `path`.
    virtual bool exists(const std::filesystem::path& path) = 0;
};

// The real file system.
FileMoves& system_file_moves();

} // namespace orvane::update

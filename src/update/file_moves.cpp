/*
 * Carries out the file operations on the real file system through one shared, stateless object,
 * and reports their failures as error codes.
 */
#include "update/file_moves.h"

#include <cerrno>
#include <cstdio>

namespace orvane::update {

namespace {

class SystemFileMoves final : public FileMoves {
  public:
    std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (std::rename(from.c_str(), to.c_str()) != 0)
            return {errno, std::system_category()};
        return {};
    }
    std::error_code remove_all(const std::filesystem::path& path) override {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        return ec;
    }
    bool exists(const std::filesystem::path& path) override {
        std::error_code ec;
        // Only a definite "not found" answers false: a path whose status cannot be read counts as
        // occupied.
        return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
    }
};

} // namespace

FileMoves& system_file_moves() {
    static SystemFileMoves moves;
    return moves;
}

} // namespace orvane::update

/*
 * Swaps an application bundle by renaming directories, so the old one stays whole in a backup
 * directory until the new one is in place. `install_release` unpacks the archive before it moves
 * anything, and two RemovedAtEnd guards clean up on every return path. A failed placement goes
 * through `restore`, which moves the old bundle back or tells the backup's guard to keep its
 * directory.
 */
#include "update/install.h"

#include "update/archive_extract.h"
#include "update/privileged_script.h"
#include "update/temp_dir.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace orvane::update {

namespace {

// Removes a directory when the installation ends, unless told to keep it.
class RemovedAtEnd {
  public:
    RemovedAtEnd(FileMoves& moves, std::filesystem::path path) : m_moves(moves), m_path(std::move(path)) {}
    ~RemovedAtEnd() {
        // After a successful placement the extraction directory has been renamed away, and
        // removing a path that no longer exists is no error.
        if (!m_keep)
            (void)m_moves.remove_all(m_path);
    }
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;
    void keep() { m_keep = true; }

  private:
    FileMoves& m_moves;
    std::filesystem::path m_path;
    bool m_keep = false;
};

Error io(std::error_code ec) {
    return Error(os_error_text(ec.value()));
}

bool permission_denied(std::error_code ec) {
    return ec.value() == EACCES || ec.value() == EPERM;
}

// "touch <install path>", found through the search path, waited for; its outcome does not
// matter (it only tells the desktop the bundle changed).
void touch(const std::filesystem::path& path) {
    std::string program = "touch";
    std::string argument = path.string();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawnp(&pid, "touch", nullptr, nullptr, argv, environ) != 0)
        return;
    int status = 0;
    // Waiting reaps the child so it does not linger as a zombie; a wait interrupted by a signal is
    // retried.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

Result<void> check_bundle(const std::filesystem::path& install_path) {
    std::error_code ec;
    // With the error code overload a path that cannot be read also counts as no bundle, instead of
    // throwing.
    if (!std::filesystem::is_directory(install_path / "Contents" / "MacOS", ec))
        return make_error("Refusing to install over " + install_path.string() +
                          ": it is not an application bundle (it has no Contents/MacOS directory)");
    return {};
}

// The running bundle is at `aside`: put it back at the install path after a failed
// placement. Failing that, the backup directory stays and the error says where.
Error restore(FileMoves& moves, const std::filesystem::path& aside, const std::filesystem::path& install_path,
              RemovedAtEnd& backup, Error cause) {
    // An empty error code means success, so `!rename` is the good case. The rename is not tried
    // while something still occupies the install path.
    if (!moves.exists(install_path) && !moves.rename(aside, install_path))
        return cause;
    backup.keep();
    return Error(cause.message + "; the previous application is kept at " + aside.string());
}

} // namespace

Result<void> install_release(std::span<const std::uint8_t> archive, const std::filesystem::path& install_path,
                             const InstallEnvironment& environment) {
    FileMoves& moves = *environment.moves;
    TRY_VOID(check_bundle(install_path));
    auto backup_dir = TRY(make_temp_directory(kBackupPrefix));
    RemovedAtEnd backup(moves, backup_dir);
    auto extraction_dir = TRY(make_temp_directory(kExtractionPrefix));
    RemovedAtEnd extraction(moves, extraction_dir);

    // A damaged archive fails here, while the installed bundle is still untouched.
    TRY_VOID(extract_bundle_archive(archive, extraction_dir));

    auto aside = backup_dir / "current_app";
    std::error_code moved = moves.rename(install_path, aside);
    if (!moved) {
        // Whatever is at the path again after the move is cleared, since a rename onto a non-empty
        // directory fails.
        if (moves.exists(install_path)) {
            if (auto ec = moves.remove_all(install_path))
                return std::unexpected(restore(moves, aside, install_path, backup, io(ec)));
        }
        // The extraction directory itself becomes the bundle.
        if (auto ec = moves.rename(extraction_dir, install_path))
            return std::unexpected(restore(moves, aside, install_path, backup, io(ec)));
    } else if (permission_denied(moved)) {
        auto script = privileged_replacement_script(install_path, extraction_dir);
        // A missing runner counts as a failure too, and the runner's own error is replaced by the
        // fixed text.
        if (!environment.run_privileged || !environment.run_privileged(script))
            return make_error(kMoveIntoPlaceFailed);
    } else {
        // Other errors, such as EXDEV for a backup on another file system, end the installation
        // with the bundle still in its place.
        return std::unexpected(io(moved));
    }
    touch(install_path);
    return {};
}

} // namespace orvane::update

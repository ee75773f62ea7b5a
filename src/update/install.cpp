#include "update/install.h"

#include "update/archive_extract.h"
#include "update/bundle_layout.h"
#include "update/privileged_script.h"
#include "update/temp_dir.h"

#include <cerrno>
#include <optional>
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

bool permission_denied(int code) {
    return code == EACCES || code == EPERM;
}

// Beside the bundle the directories are hidden, as dot files are.
std::string hidden(const char* prefix) {
    return std::string(".") + prefix;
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

Result<void> run_privileged(const InstallEnvironment& environment, const std::string& script) {
    if (!environment.run_privileged || !environment.run_privileged(script))
        return make_error(kMoveIntoPlaceFailed);
    return {};
}

} // namespace

Result<void> install_release(std::span<const std::uint8_t> archive, const std::filesystem::path& install_path,
                             const InstallEnvironment& environment) {
    FileMoves& moves = *environment.moves;
    if (managed_by_package_manager(environment.package_kind))
        return make_error(kManagedByPackageManager);
    TRY_VOID(check_bundle(install_path));
    // Beside the bundle every move is a rename within one file system. Where the user may
    // not write, nothing but the privileged command can replace the bundle: the archive is
    // then unpacked in the temporary directory and that command moves it across.
    const auto beside = install_path.parent_path();
    auto backup_dir = make_temp_directory(hidden(kBackupPrefix), beside);
    if (!backup_dir && !permission_denied(backup_dir.error().kind))
        return std::unexpected(backup_dir.error());
    const bool writable = backup_dir.has_value();
    std::optional<RemovedAtEnd> backup;
    if (writable)
        backup.emplace(moves, *backup_dir);
    auto extraction_dir = TRY(writable ? make_temp_directory(hidden(kExtractionPrefix), beside)
                                       : make_temp_directory(kExtractionPrefix));
    RemovedAtEnd extraction(moves, extraction_dir);

    TRY_VOID(extract_bundle_archive(archive, extraction_dir));
    // A signed archive can still hold a bundle that cannot start (packed a level too deep,
    // say); put in place, it could never update itself again.
    if (auto starts = check_bundle_starts(extraction_dir); !starts)
        return make_error("The new app cannot start: " + starts.error().message);

    if (!writable) {
        auto staging = beside / TRY(random_name(hidden(kExtractionPrefix)));
        TRY_VOID(run_privileged(environment,
                                privileged_replacement_script(install_path, extraction_dir, staging)));
        touch(install_path);
        return {};
    }
    auto aside = *backup_dir / "current_app";
    std::error_code moved = moves.rename(install_path, aside);
    if (!moved) {
        if (moves.exists(install_path)) {
            if (auto ec = moves.remove_all(install_path))
                return std::unexpected(restore(moves, aside, install_path, *backup, io(ec)));
        }
        if (auto ec = moves.rename(extraction_dir, install_path))
            return std::unexpected(restore(moves, aside, install_path, *backup, io(ec)));
    } else if (permission_denied(moved.value())) {
        TRY_VOID(run_privileged(environment, privileged_replacement_script(install_path, extraction_dir)));
    } else {
        return std::unexpected(io(moved));
    }
    touch(install_path);
    return {};
}

} // namespace orvane::update

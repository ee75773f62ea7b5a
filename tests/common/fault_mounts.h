#pragma once

// Real file-system faults for the installer's tests, made without touching the rest of the
// machine: a full disk (a small tmpfs) and a read-only directory (a read-only bind mount)
// inside a mount namespace private to one thread, and a directory made immutable (which
// stops root as well, unlike permission bits). Each says why when the system does not allow
// it, so a test can skip with that reason.

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/fs.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvane::testing {

// Runs `body` on a thread of its own whose mounts nobody else sees; they vanish with it.
// Answers why it could not ("" when `body` ran).
inline std::string in_private_mounts(const std::function<void()>& body) {
    std::string why;
    std::thread([&] {
        if (::unshare(CLONE_NEWNS) != 0) {
            why = std::string("a private mount namespace cannot be made: ") + std::strerror(errno);
            return;
        }
        // Nothing mounted from here on may reach the shared mounts.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why = std::string("the mounts cannot be made private: ") + std::strerror(errno);
            return;
        }
        body();
    }).join();
    return why;
}

// In a private mount namespace only. "" on success, else why not.
inline std::string mount_small_tmpfs(const std::filesystem::path& at, const std::string& options) {
    if (::mount("orvane-test", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return "a tmpfs cannot be mounted: " + std::string(std::strerror(errno));
    return "";
}

// In a private mount namespace only: `at` becomes a read-only view of itself.
inline std::string remount_read_only(const std::filesystem::path& at) {
    if (::mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return "a read-only bind mount cannot be made: " + std::string(std::strerror(errno));
    return "";
}

// The immutable attribute (chattr +i) on a directory for the object's life: no entry in it
// may be added, removed or renamed, not even by root.
class Immutable {
  public:
    explicit Immutable(const std::filesystem::path& dir) {
        m_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            why = std::strerror(errno);
            return;
        }
        int flags = 0;
        if (::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) != 0) {
            why = "the file system keeps no attributes: " + std::string(std::strerror(errno));
            return;
        }
        flags |= FS_IMMUTABLE_FL;
        if (::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) != 0) {
            why = "the immutable attribute cannot be set: " + std::string(std::strerror(errno));
            return;
        }
        m_set = true;
    }
    ~Immutable() {
        if (m_set) {
            int flags = 0;
            if (::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                (void)::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
            }
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;

    std::string why; // empty when set

  private:
    int m_fd = -1;
    bool m_set = false;
};

} // namespace orvane::testing

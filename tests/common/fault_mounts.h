#pragma once

// Real file-system faults for the installer's tests, made without touching the rest of the
// machine: a full disk or another file system (a small tmpfs) and a read-only directory (a
// read-only bind mount) inside a mount namespace private to one thread, a file or
// directory made immutable (which stops root as well, unlike permission bits), and a
// thread without root's right to write anywhere. Each says why when the system does not
// allow it, so a test can skip with that reason.

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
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

// In a private mount namespace only: the tmpfs at `at` keeps room for `count` more files
// or directories and no more.
inline std::string leave_free_inodes(const std::filesystem::path& at, unsigned long count) {
    struct statvfs info {};
    if (::statvfs(at.c_str(), &info) != 0)
        return "the tmpfs cannot be measured: " + std::string(std::strerror(errno));
    const std::string options = "nr_inodes=" + std::to_string(info.f_files - info.f_ffree + count);
    if (::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT, options.c_str()) != 0)
        return "the tmpfs cannot be limited: " + std::string(std::strerror(errno));
    return "";
}

// In a private mount namespace only: `at` becomes a read-only view of itself.
inline std::string remount_read_only(const std::filesystem::path& at) {
    if (::mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return "a read-only bind mount cannot be made: " + std::string(std::strerror(errno));
    return "";
}

// The immutable attribute (chattr +i) on a file or directory for the object's life: it may
// not be changed, replaced, removed or renamed, nor may a directory's entries, not even by
// root.
class Immutable {
  public:
    explicit Immutable(const std::filesystem::path& path) {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

// Root may write anywhere; a test that needs a refused write takes that away from the
// calling thread and the threads it starts afterwards, for the object's life (a program
// they start gets it back, as pkexec's command would have it). Nothing changes for others.
class WithoutFileOverride {
  public:
    WithoutFileOverride() { m_changed = ::geteuid() == 0 && set(false); }
    ~WithoutFileOverride() {
        if (m_changed)
            set(true);
    }
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

  private:
    static bool set(bool on) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        data[0].effective = on ? (data[0].effective | bits) : (data[0].effective & ~bits);
        return ::syscall(SYS_capset, &header, data) == 0;
    }
    bool m_changed = false;
};

} // namespace orvane::testing

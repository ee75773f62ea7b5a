#include "app/starting_binary.h"

#include "app/launch_info.h"

#include <climits>
#include <cstdlib>
#include <mutex>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// The path the process was started by, as given to exec: unlike /proc/self/exe, which
// the kernel has already resolved, it still shows a symbolic link on the way.
Result<std::string> executable_path() {
    auto execfn = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (execfn && *execfn) {
        std::string path(execfn);
        if (path.front() == '/')
            return path;
        std::string base = launch_directory();
        if (base.empty()) {
            char cwd[PATH_MAX];
            if (!::getcwd(cwd, sizeof cwd))
                return make_error("failed to read the executable path");
            base = cwd;
        }
        return base + "/" + path;
    }
    char reported[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", reported, sizeof reported - 1);
    if (n <= 0)
        return make_error("failed to read the executable path");
    return std::string(reported, static_cast<size_t>(n));
}

Result<std::string> find_starting_binary() {
    auto path = TRY(executable_path());
    // A link anywhere on the way would let a relaunch or an update act on a file other
    // than the one that is running.
    for (std::string at = path; !at.empty() && at != "/";) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return make_error("the executable path found contains a symbolic link on a platform where that "
                              "is not allowed: " +
                              at);
        size_t slash = at.rfind('/');
        at = slash == std::string::npos ? std::string() : at.substr(0, slash);
    }
    char canonical[PATH_MAX];
    if (!::realpath(path.c_str(), canonical))
        return make_error("failed to canonicalise the executable path: " + path);
    return std::string(canonical);
}

} // namespace

Result<std::string> starting_binary() {
    static std::once_flag once;
    static Result<std::string> found = make_error("");
    std::call_once(once, [] { found = find_starting_binary(); });
    return found;
}

} // namespace orvane

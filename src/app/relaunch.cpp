#include "app/relaunch.h"

#include <climits>
#include <cstdlib>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace orvane {

namespace {
std::vector<std::string>& arguments() {
    static std::vector<std::string> args;
    return args;
}
} // namespace

void record_launch_arguments(int argc, char** argv) {
    auto& args = arguments();
    args.assign(argv, argv + argc);
}

const std::vector<std::string>& launch_arguments() {
    return arguments();
}

void relaunch() {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
        path[n] = '\0';
        std::vector<char*> argv;
        argv.push_back(path);
        const auto& args = arguments();
        for (size_t i = 1; i < args.size(); ++i)
            argv.push_back(const_cast<char*>(args[i].c_str()));
        argv.push_back(nullptr);
        pid_t pid;
        ::posix_spawn(&pid, path, nullptr, nullptr, argv.data(), environ);
    }
    std::exit(0);
}

} // namespace orvane

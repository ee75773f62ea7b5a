/*
 * Keeps one process-wide record of the arguments and working directory, which record_launch must
 * fill before the getters are of use.
 */
#include "app/launch_info.h"

#include <climits>
#include <unistd.h>

namespace orvane {

namespace {

struct LaunchInfo {
    std::vector<std::string> arguments;
    std::string directory;
};

LaunchInfo& info() {
    static LaunchInfo recorded;
    return recorded;
}

} // namespace

void record_launch(int argc, char** argv) {
    auto& recorded = info();
    recorded.arguments.assign(argv, argv + argc);
    char cwd[PATH_MAX];
    // If getcwd fails, the directory keeps its former value, empty on a first call.
    if (::getcwd(cwd, sizeof cwd))
        recorded.directory = cwd;
}

const std::vector<std::string>& launch_arguments() {
    return info().arguments;
}

const std::string& launch_directory() {
    return info().directory;
}

} // namespace orvane

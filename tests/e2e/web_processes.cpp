/*
 * Scans the numeric directories of /proc and keeps the pids whose stat line gives this process as
 * parent and a WebKit web process as name.
 */
#include "web_processes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

namespace orvane::e2e {

std::vector<pid_t> web_processes() {
    std::vector<pid_t> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit))
            continue;
        // pid (comm) state ppid …; the comm is cut to 15 characters.
        std::ifstream stat(entry.path() / "stat");
        // A process that ended since the listing leaves this empty, and the parenthesis checks
        // below skip it.
        const std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The name may itself hold parentheses: in "7 (a) b) S 1" the last one ends it.
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 >= text.size())
            continue;
        std::istringstream rest(text.substr(close + 2));
        char state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && text.substr(open + 1, close - open - 1).starts_with("WebKitWebProces"))
            out.push_back(std::stoi(name));
    }
    return out;
}

} // namespace orvane::e2e

#include "app/relaunch.h"

#include "app/bundle.h"
#include "app/launch_info.h"
#include "app/opened_urls.h"
#include "app/starting_binary.h"

#include <cstdlib>
#include <spawn.h>
#include <string>
#include <vector>

extern char** environ;

namespace orvane {

namespace {

void start_detached(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (size_t i = 1; i < arguments.size(); ++i)
        argv.push_back(const_cast<char*>(arguments[i].c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return;
    // Only the standard streams go to the new instance: this one's display, bus and
    // web engine connections must not outlive it there.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid;
    ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
}

} // namespace

void start_new_instance() {
    if (auto binary = starting_binary())
        start_detached(relaunch_target(*binary).string(), without_links(launch_arguments()));
}

void relaunch() {
    start_new_instance();
    std::exit(0);
}

} // namespace orvane

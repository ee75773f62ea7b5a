/*
 * Ends or relaunches the application on a page's request. Each command first asks the application
 * to do it; only when that request is refused does it release the held resources and act directly,
 * in that order.
 */
#include "plugins/process/process_plugin.h"

#include "app/app_state.h"
#include "app/relaunch.h"
#include "ipc/args.h"

#include <cstdlib>

namespace orvane::plugins {

namespace {

void release_held_resources(const AppHandle& app) {
    // The hook may be unset, in which case there is nothing to release.
    if (auto& release = app.internals().release_resources)
        release();
}

Result<nlohmann::json> exit_command(ipc::Invoke& invoke) {
    auto code = TRY(ipc::arg<int32_t>(invoke, "code"));
    if (!invoke.app().request_exit(code)) {
        release_held_resources(invoke.app());
        std::exit(code);
    }
    // Reached when the request was accepted, so the page gets null as its answer.
    return nullptr;
}

Result<nlohmann::json> restart_command(ipc::Invoke& invoke) {
    if (!invoke.app().request_restart()) {
        release_held_resources(invoke.app());
        relaunch();
    }
    return nullptr;
}

} // namespace

std::shared_ptr<Plugin> process_plugin() {
    return PluginBuilder("process")
        .invoke_handler([](ipc::Invoke& invoke) {
            if (invoke.command == "exit")
                invoke.resolver.respond_with(exit_command(invoke));
            else if (invoke.command == "restart")
                invoke.resolver.respond_with(restart_command(invoke));
            else
                return false;
            return true;
        })
        .build();
}

} // namespace orvane::plugins

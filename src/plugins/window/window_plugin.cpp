#include "plugins/window/window_plugin.h"

#include "plugins/window/window_actions.h"
#include "plugins/window/window_getters.h"
#include "plugins/window/window_setters.h"
#include "plugins/window/window_target.h"

namespace orvane::plugins {

std::shared_ptr<Plugin> window_plugin() {
    return PluginBuilder("window")
        .invoke_handler([](ipc::Invoke& invoke) {
            if (invoke.command == "get_all_windows") {
                invoke.resolver.resolve(window::all_windows(invoke.app()));
                return true;
            }
            auto work = window::getter(invoke);
            if (!work)
                work = window::setter(invoke);
            if (!work)
                work = window::action(invoke);
            if (!work)
                return false;
            if (!*work)
                invoke.resolver.reject(work->error());
            else
                window::run_on_target(invoke, std::move(**work));
            return true;
        })
        .build();
}

} // namespace orvane::plugins

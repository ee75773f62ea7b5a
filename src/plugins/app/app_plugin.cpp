/*
 * Looks a command up in a table of functions that compute their answer from the Context, and
 * resolves the call with the result. A name missing from the table goes on to `app::run_action`,
 * whose return value then tells whether the command was handled.
 */
#include "plugins/app/app_plugin.h"

#include "app/app_handle.h"
#include "ipc/call.h"
#include "plugins/app/app_actions.h"
#include "update/platform_values.h"

#include <functional>
#include <map>

namespace orvane::plugins {

namespace {

using Answer = std::function<nlohmann::json(const Context&)>;

const std::map<std::string_view, Answer>& answers() {
    // Built once, on the first call, and only read afterwards. The string_view keys are sound
    // because they point at literals, which live as long as the program.
    static const std::map<std::string_view, Answer> kAnswers{
        {"version", [](const Context& c) { return nlohmann::json(c.package_info.version.to_string()); }},
        {"name", [](const Context& c) { return nlohmann::json(c.package_info.name); }},
        {"identifier", [](const Context& c) { return nlohmann::json(c.identifier); }},
        {"vossa_version", [](const Context&) { return nlohmann::json(kFrameworkVersion); }},
        {"bundle_type", [](const Context&) { return nlohmann::json(update::package_kind()); }},
        {"supports_multiple_windows", [](const Context&) { return nlohmann::json(true); }},
    };
    return kAnswers;
}

} // namespace

std::shared_ptr<Plugin> app_plugin() {
    return PluginBuilder("app")
        .invoke_handler([](ipc::Invoke& invoke) {
            auto it = answers().find(invoke.command);
            if (it == answers().end())
                return app::run_action(invoke);
            invoke.resolver.resolve(it->second(invoke.app().config()));
            return true;
        })
        .build();
}

} // namespace orvane::plugins

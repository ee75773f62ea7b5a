/*
 * Builds the updater plugin: its setup turns the plugin's config section into a typed config and
 * hands it to the app as managed UpdaterState, and a config that cannot be read fails the setup.
 * Calls go on to run_updater_command.
 */
#include "plugins/updater/updater_plugin.h"

#include "plugins/updater/updater_commands.h"
#include "update/updater_config.h"

namespace orvane::plugins {

std::shared_ptr<Plugin> updater_plugin() {
    return PluginBuilder("updater")
        .setup([](const AppHandle& app, const nlohmann::json& section) -> Result<void> {
            // A parsed JSON object holds each key once, so keys the section repeated are looked up
            // separately, under the plugin's name.
            const auto& repeated = app.config().plugin_repeated_keys;
            auto keys = repeated.find("updater");
            auto config = update::read_updater_config(
                section, keys == repeated.end() ? std::vector<std::string>{} : keys->second);
            if (!config)
                return make_error("Error deserializing 'plugins.updater' within your Vossa configuration: " +
                                  config.error().message);
            app.manage(std::make_shared<updater::UpdaterState>(updater::UpdaterState{std::move(*config)}));
            return {};
        })
        .invoke_handler([](ipc::Invoke& invoke) { return updater::run_updater_command(invoke); })
        .build();
}

} // namespace orvane::plugins

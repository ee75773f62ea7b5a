/*
 * Reads a window entry from a page's command arguments and has the window created on the main
 * thread.
 */
#include "windowing/window_entry_arg.h"

#include "ipc/answer_on_main.h"
#include "ipc/args.h"
#include "windowing/window_creation.h"

namespace orvane {

Result<WindowConfig> window_config_arg(const ipc::Invoke& invoke, std::string_view key) {
    auto value = TRY(ipc::arg<nlohmann::json>(invoke, key));
    // The parsed object keeps one value per key, so repeated keys are found separately and passed
    // along.
    auto config = read_window_config(value, ipc::repeated_members(invoke, key));
    if (!config)
        return std::unexpected(ipc::invalid_args(key, invoke.command, config.error().message));
    return config;
}

void create_window_for_page(ipc::Invoke& invoke) {
    auto config = window_config_arg(invoke, "options");
    // A bad entry is answered at once, without going to the main thread.
    if (!config)
        return invoke.resolver.reject(config.error());
    ipc::answer_on_main(invoke,
                        [config = std::move(*config)](const AppHandle& app) -> Result<nlohmann::json> {
                            TRY_VOID(create_window(app, config));
                            return nullptr;
                        });
}

} // namespace orvane

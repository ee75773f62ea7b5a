/*
 * Assembles the opener plugin from its page script, a setup step that reads the configuration and
 * a handler that runs the commands. Setup and handler share one settings object, which each holds
 * through its own shared pointer.
 */
#include "plugins/opener/opener_plugin.h"

#include "plugins/opener/opener_commands.h"
#include "support/raw_template.h"

namespace orvane::embedded {
extern const std::string_view open_links_js;
} // namespace orvane::embedded

namespace orvane::plugins {

std::shared_ptr<Plugin> opener_plugin() {
    // Written once by setup, before any call can arrive.
    auto settings = std::make_shared<opener::OpenerSettings>();
    return PluginBuilder("opener")
        .js_init_script(std::string(script_file_text(embedded::open_links_js)))
        .setup([settings](const AppHandle&, const nlohmann::json& config) -> Result<void> {
            // A config that is no object yields the end iterator and keeps the default. Just a
            // boolean false changes the mode; null or the string "false" does not.
            auto literal = config.is_object() ? config.find("requireLiteralLeadingDot") : config.end();
            if (literal != config.end() && literal->is_boolean() && !literal->get<bool>())
                settings->leading_dot = LeadingDot::MatchWildcards;
            return {};
        })
        .invoke_handler(
            [settings](ipc::Invoke& invoke) { return opener::run_opener_command(invoke, *settings); })
        .build();
}

} // namespace orvane::plugins

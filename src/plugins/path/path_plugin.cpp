/*
 * Renders the page script from an embedded template and registers it together with the handler for
 * the path commands. Rendering happens once, while the plugin is being built.
 */
#include "plugins/path/path_plugin.h"

#include "plugins/path/path_commands.h"

#include "support/fatal.h"
#include "support/js_literal.h"

namespace orvane::embedded {
extern const std::string_view path_constants_js;
} // namespace orvane::embedded

namespace orvane::plugins {

namespace {

std::string path_constants_script() {
    auto script = render_template(embedded::path_constants_js,
                                  {template_json("sep", "/"), template_json("delimiter", ":")});
    // The line after this dereferences the result, so fatal_unwrap must not return.
    if (!script)
        fatal_unwrap(script.error().message);
    return std::move(*script);
}

} // namespace

std::shared_ptr<Plugin> path_plugin() {
    return PluginBuilder("path")
        .js_init_script(path_constants_script())
        .invoke_handler([](ipc::Invoke& invoke) { return path::run_path_command(invoke); })
        .build();
}

} // namespace orvane::plugins

/*
 * Assembles the window plugin from the drag region script and a handler for the page's window
 * commands. Creating a window and listing all windows are answered without a target; for the rest,
 * the getter, setter and action groups are asked in turn for work, which then runs on the target
 * window.
 */
#include "plugins/window/window_plugin.h"

#include "plugins/window/window_actions.h"
#include "plugins/window/window_getters.h"
#include "plugins/window/window_setters.h"
#include "plugins/window/window_target.h"
#include "windowing/window_entry_arg.h"

#include "ipc/ipc_script.h"
#include "support/fatal.h"
#include "support/js_literal.h"
#include "support/raw_template.h"

namespace orvane::embedded {
extern const std::string_view drag_regions_js;
} // namespace orvane::embedded

namespace orvane::plugins {

namespace {

std::string drag_regions_script() {
    // Rendered when the plugin is built, so a broken template shows up then and not when a page
    // loads.
    auto script = render_template(script_file_text(embedded::drag_regions_js),
                                  {template_json("os_name", std::string(ipc::kOsName))});
    if (!script)
        fatal_unwrap(script.error().message);
    return std::move(*script);
}

} // namespace

std::shared_ptr<Plugin> window_plugin() {
    return PluginBuilder("window")
        .js_init_script(drag_regions_script())
        .invoke_handler([](ipc::Invoke& invoke) {
            if (invoke.command == "create") {
                create_window_for_page(invoke);
                return true;
            }
            if (invoke.command == "get_all_windows") {
                invoke.resolver.resolve(window::all_windows(invoke.app()));
                return true;
            }
            // Each group is asked only if the earlier ones did not know the name, so a name in two
            // groups would go to the first.
            auto work = window::getter(invoke);
            if (!work)
                work = window::setter(invoke);
            if (!work)
                work = window::action(invoke);
            if (!work)
                return false;
            // A known command with bad arguments gets here as an error; it is rejected and still
            // counts as handled.
            if (!*work)
                invoke.resolver.reject(work->error());
            else
                window::run_on_target(invoke, std::move(**work));
            return true;
        })
        .build();
}

} // namespace orvane::plugins

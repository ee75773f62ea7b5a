/*
 * Two fixed lists decide which plugins the program has and in what order they come. run_shell
 * feeds the service list to AppBuilder, and build later goes through the framework list.
 */
#include "shell/plugin_order.h"

#include "event/event_plugin.h"
#include "ipc/channel_plugin.h"
#include "plugins/app/app_plugin.h"
#include "plugins/deep_link/deep_link_plugin.h"
#include "plugins/image/image_plugin.h"
#include "plugins/menu/menu_plugin.h"
#include "plugins/notification/notification_plugin.h"
#include "plugins/opener/opener_plugin.h"
#include "plugins/path/path_plugin.h"
#include "plugins/process/process_plugin.h"
#include "plugins/updater/updater_plugin.h"
#include "plugins/webview/webview_plugin.h"
#include "plugins/window/window_plugin.h"
#include "resources/resources_plugin.h"

namespace orvane {

// AppBuilder::plugin ends the process on a reserved name, so no entry here may use one.
std::vector<std::shared_ptr<Plugin>> service_plugins() {
    return {plugins::deep_link_plugin(), plugins::notification_plugin(), plugins::opener_plugin(),
            plugins::updater_plugin(), plugins::process_plugin()};
}

// Build initializes and registers these one at a time and returns at the first failure.
std::vector<std::shared_ptr<Plugin>> framework_plugins() {
    return {plugins::path_plugin(),    event::event_plugin(),  plugins::window_plugin(),
            plugins::webview_plugin(), plugins::app_plugin(),  resources::resources_plugin(),
            plugins::image_plugin(),   plugins::menu_plugin(), ipc::channel_plugin()};
}

} // namespace orvane

#include "plugins/service_plugins.h"

namespace orvane {

std::vector<std::shared_ptr<Plugin>> service_plugins() {
    // Each plugin's commands, scripts and hooks live in its own folder; until a folder
    // provides them, the plugin keeps its place in the store order.
    std::vector<std::shared_ptr<Plugin>> out;
    for (const char* name : {"deep-link", "notification", "opener", "updater", "process"})
        out.push_back(PluginBuilder(name).build());
    return out;
}

} // namespace orvane

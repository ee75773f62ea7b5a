#include "resources/resources_plugin.h"

namespace orvane::resources {

std::shared_ptr<Plugin> resources_plugin() {
    return PluginBuilder("resources").build();
}

} // namespace orvane::resources

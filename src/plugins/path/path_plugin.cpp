#include "plugins/path/path_plugin.h"

namespace orvane::plugins {

std::shared_ptr<Plugin> path_plugin() {
    return PluginBuilder("path").build();
}

} // namespace orvane::plugins

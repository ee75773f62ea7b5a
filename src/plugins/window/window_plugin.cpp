#include "plugins/window/window_plugin.h"

namespace orvane::plugins {

std::shared_ptr<Plugin> window_plugin() {
    return PluginBuilder("window").build();
}

} // namespace orvane::plugins

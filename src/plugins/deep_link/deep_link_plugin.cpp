#include "plugins/deep_link/deep_link_plugin.h"

namespace orvane::plugins {

std::shared_ptr<Plugin> deep_link_plugin() {
    return PluginBuilder("deep-link").build();
}

} // namespace orvane::plugins

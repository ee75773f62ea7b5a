#include "plugins/opener/opener_plugin.h"

namespace orvane::plugins {

std::shared_ptr<Plugin> opener_plugin() {
    return PluginBuilder("opener").build();
}

} // namespace orvane::plugins

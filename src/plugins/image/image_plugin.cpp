#include "plugins/image/image_plugin.h"

namespace orvane::plugins {

std::shared_ptr<Plugin> image_plugin() {
    return PluginBuilder("image").build();
}

} // namespace orvane::plugins

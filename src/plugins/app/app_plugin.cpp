#include "plugins/app/app_plugin.h"

namespace orvane::plugins {

std::shared_ptr<Plugin> app_plugin() {
    return PluginBuilder("app").build();
}

} // namespace orvane::plugins

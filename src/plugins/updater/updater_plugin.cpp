#include "plugins/updater/updater_plugin.h"

namespace orvane::plugins {

std::shared_ptr<Plugin> updater_plugin() {
    return PluginBuilder("updater").build();
}

} // namespace orvane::plugins

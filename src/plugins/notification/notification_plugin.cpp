#include "plugins/notification/notification_plugin.h"

namespace orvane::plugins {

std::shared_ptr<Plugin> notification_plugin() {
    return PluginBuilder("notification").build();
}

} // namespace orvane::plugins

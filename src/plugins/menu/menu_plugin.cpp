#include "plugins/menu/menu_plugin.h"

namespace orvane::plugins {

std::shared_ptr<Plugin> menu_plugin() {
    return PluginBuilder("menu").build();
}

} // namespace orvane::plugins

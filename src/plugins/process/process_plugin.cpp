#include "plugins/process/process_plugin.h"

namespace orvane::plugins {

std::shared_ptr<Plugin> process_plugin() {
    return PluginBuilder("process").build();
}

} // namespace orvane::plugins

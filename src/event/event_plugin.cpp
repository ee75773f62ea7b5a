#include "event/event_plugin.h"

namespace orvane::event {

std::shared_ptr<Plugin> event_plugin() {
    return PluginBuilder("event").build();
}

} // namespace orvane::event

#include "ipc/channel_plugin.h"

namespace orvane::ipc {

std::shared_ptr<Plugin> channel_plugin() {
    return PluginBuilder("__VOSSA_CHANNEL__").build();
}

} // namespace orvane::ipc

#include "ipc/channel_plugin.h"

#include "app/app_handle.h"
#include "ipc/channel.h"

namespace orvane::ipc {

std::shared_ptr<Plugin> channel_plugin() {
    // The queue lives in the plugin as well as in managed state, so a fetch needs no
    // lookup and channels made by commands find the same queue.
    auto queue = std::make_shared<ChannelDataIpcQueue>();
    return PluginBuilder("__VOSSA_CHANNEL__")
        .setup([queue](const AppHandle& app, const nlohmann::json&) -> Result<void> {
            app.manage(queue);
            return {};
        })
        .invoke_handler([queue](Invoke& invoke) {
            if (invoke.command != "fetch")
                return false;
            invoke.resolver.respond(fetch_channel_data(*queue, invoke.headers));
            return true;
        })
        .build();
}

} // namespace orvane::ipc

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
            invoke.resolver.respond(fetch_channel_data(*queue, invoke.webview.label, invoke.headers));
            return true;
        })
        // A new document or a destroyed web view can never fetch what was parked for
        // the old one.
        .on_new_document([queue](const WebviewRef& webview) { queue->drop_webview(webview.label); })
        .on_event([queue](const AppHandle&, const RunEvent& event) {
            for (const auto& webview : webviews_gone(event))
                queue->drop_webview(webview);
        })
        .build();
}

} // namespace orvane::ipc

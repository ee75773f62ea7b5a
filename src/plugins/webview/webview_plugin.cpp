#include "plugins/webview/webview_plugin.h"

namespace orvane::plugins {

std::shared_ptr<Plugin> webview_plugin() {
    return PluginBuilder("webview").build();
}

} // namespace orvane::plugins

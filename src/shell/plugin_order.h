#pragma once

// The plugins of this program, in the order the store keeps them (which also orders
// their hooks and page scripts): the service plugins "deep-link", "notification",
// "opener", "updater", "process", registered at start-up; then the framework's command
// plugins "path", "event", "window", "webview", "app", "resources", "image", "menu" and
// the channel plugin, registered at build.

#include "app/plugin.h"

#include <memory>
#include <vector>

namespace orvane {

std::vector<std::shared_ptr<Plugin>> service_plugins();
std::vector<std::shared_ptr<Plugin>> framework_plugins();

} // namespace orvane

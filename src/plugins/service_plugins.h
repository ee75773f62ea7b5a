#pragma once

// The application's service plugins, in registration order: "deep-link",
// "notification", "opener", "updater", "process".

#include "app/plugin.h"

#include <memory>
#include <vector>

namespace orvane {

std::vector<std::shared_ptr<Plugin>> service_plugins();

} // namespace orvane

#pragma once

// The "resources" plugin: the page closes native objects it holds by resource id.

#include "app/plugin.h"

#include <memory>

namespace orvane::resources {

std::shared_ptr<Plugin> resources_plugin();

} // namespace orvane::resources

#pragma once

// The "path" plugin: the standard directories and path commands, and its page script,
// which gives the page the platform's path separator ("/") and list delimiter (":") as
// `__VOSSA_INTERNALS__.plugins.path`.

#include "app/plugin.h"

#include <memory>

namespace orvane::plugins {

std::shared_ptr<Plugin> path_plugin();

} // namespace orvane::plugins

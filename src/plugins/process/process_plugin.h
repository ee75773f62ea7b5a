#pragma once

// The "process" plugin: `exit` and `restart`, built on the application's exit requests.
// When the loop is already gone, a request is carried out at once: held resources are
// released, then the process ends (or relaunches).

#include "app/plugin.h"

#include <memory>

namespace orvane::plugins {

std::shared_ptr<Plugin> process_plugin();

} // namespace orvane::plugins

#pragma once

// The "opener" plugin: opening links and files in their default applications. Its page
// script sends a click on an outward link (target "_blank", or Control or Shift held)
// to `open_url` instead of navigating; `open_url`, `open_path` and `reveal_item_in_dir`
// check the grant's URL and path scope, then hand the target to the desktop's launcher
// or file manager.

#include "app/plugin.h"

#include <memory>

namespace orvane::plugins {

std::shared_ptr<Plugin> opener_plugin();

} // namespace orvane::plugins

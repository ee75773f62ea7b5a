#pragma once

// The "image" plugin: RGBA images held for the page in the calling web view's resource
// table. This build decodes no image files: `from_bytes` and `from_path` always refuse.

#include "app/plugin.h"

#include <memory>

namespace orvane::plugins {

std::shared_ptr<Plugin> image_plugin();

} // namespace orvane::plugins

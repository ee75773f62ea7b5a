#pragma once

// The "deep-link" plugin: URLs the desktop asks the application to open (an `orvane:`
// link, a second launch with URLs) arrive as the "opened" run event. Each batch is
// emitted to every page and in-shell listener as "deep-link://new-url", then kept as
// the current URLs, which `get_current` answers (null before the first batch). The
// scheme cannot be registered at run time here: `register`, `unregister` and
// `is_registered` fail with "unsupported platform".

#include "app/plugin.h"

#include <memory>

namespace orvane::plugins {

std::shared_ptr<Plugin> deep_link_plugin();

} // namespace orvane::plugins

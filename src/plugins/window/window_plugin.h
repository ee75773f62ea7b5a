#pragma once

// The "window" plugin: the page's window commands, and the page script that lets elements
// marked as drag regions move and maximize the window. Built so far: every getter, the
// setters and actions the platform window offers, and the two the drag regions call
// (`start_dragging`, `internal_toggle_maximize`). Still to come: `create` and the setters
// that need more of the platform.
// `activity_name` and `scene_identifier` stay unhandled on purpose: this desktop has
// neither, so the dispatcher answers that the command is not found.

#include "app/plugin.h"

#include <memory>

namespace orvane::plugins {

std::shared_ptr<Plugin> window_plugin();

} // namespace orvane::plugins

#pragma once

// The "window" plugin: the page's window commands: every getter, setter and action, and
// the two the drag region calls (`start_dragging`, `internal_toggle_maximize`). Still to
// come: `create`.
// `activity_name` and `scene_identifier` stay unhandled on purpose: this desktop has
// neither, so the dispatcher answers that the command is not found.

#include "app/plugin.h"

#include <memory>

namespace orvane::plugins {

std::shared_ptr<Plugin> window_plugin();

} // namespace orvane::plugins

#pragma once

// The "window" plugin: the page's window commands (every getter, setter and action, and
// `create`), and the page script that lets elements marked as drag regions move and
// maximize the window through `start_dragging` and `internal_toggle_maximize`.
// `activity_name` and `scene_identifier` stay unhandled on purpose: this desktop has
// neither, so the dispatcher answers that the command is not found.

#include "app/plugin.h"

#include <memory>

namespace orvane::plugins {

std::shared_ptr<Plugin> window_plugin();

} // namespace orvane::plugins

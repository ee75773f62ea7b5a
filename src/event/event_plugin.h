#pragma once

// The framework's "event" plugin: the page's listen/unlisten/emit/emit_to commands and
// the shell side of event delivery.

#include "app/plugin.h"

#include <memory>

namespace orvane::event {

std::shared_ptr<Plugin> event_plugin();

} // namespace orvane::event

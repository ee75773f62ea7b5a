#pragma once

// The framework's "event" plugin: the page's listen/unlisten/emit/emit_to commands, its
// page script, and the wiring of the manager's window happenings into event delivery.

#include "app/plugin.h"

#include <memory>
#include <string>

namespace orvane::event {

// The type of an event-name command argument.
struct EventName {
    std::string value;
};

std::shared_ptr<Plugin> event_plugin();

} // namespace orvane::event

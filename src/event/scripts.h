#pragma once

// The page scripts of events: the listen script, the emit script and the event plugin's
// page script. Thread-safe (the templates are split once, on first use).

#include "event/target.h"

#include <span>
#include <string>
#include <string_view>

namespace orvane::event {

// Installs a listener record for `id` in the page registry under `event` (a valid name).
std::string listen_script(std::string_view event, const EventTarget& target, uint32_t handler, EventId id);

// Hands the event to the page's dispatch function with the ids that should run;
// `payload` is JSON text.
std::string emit_script(std::string_view event, std::string_view payload, std::span<const EventId> ids);

// The event plugin's page script: defines `__VOSSA_EVENT_PLUGIN_INTERNALS__`.
const std::string& event_plugin_script();

} // namespace orvane::event

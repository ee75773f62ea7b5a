#pragma once

// The "__VOSSA_CHANNEL__" plugin: the page fetches parked channel data through it.

#include "app/plugin.h"

#include <memory>

namespace orvane::ipc {

std::shared_ptr<Plugin> channel_plugin();

} // namespace orvane::ipc

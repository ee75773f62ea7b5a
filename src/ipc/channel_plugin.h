#pragma once

// The "__VOSSA_CHANNEL__" plugin: the page fetches parked channel data through its
// "fetch" command. Its setup puts the app's ChannelDataIpcQueue into managed state.

#include "app/plugin.h"

#include <memory>

namespace orvane::ipc {

std::shared_ptr<Plugin> channel_plugin();

} // namespace orvane::ipc

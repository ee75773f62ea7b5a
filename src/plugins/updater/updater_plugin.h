#pragma once

// The "updater" plugin: the signed self-updater. `check` asks the release endpoints for a
// newer release; `download` fetches and verifies its archive. The "updater" section is
// read at initialization, and an endpoint that is not https stops start-up unless the
// section allows insecure transport.

#include "app/plugin.h"

#include <memory>

namespace orvane::plugins {

std::shared_ptr<Plugin> updater_plugin();

} // namespace orvane::plugins

#pragma once

// The application-wide actions of the "app" plugin: hiding and showing the application,
// its default icon as an image, and the web data stores.

#include "ipc/call.h"

namespace orvane::plugins::app {

// Handles `invoke` when it names one of the actions; false otherwise.
bool run_action(ipc::Invoke& invoke);

} // namespace orvane::plugins::app

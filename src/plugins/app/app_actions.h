#pragma once

// The application-wide actions of the "app" plugin: hiding and showing the application,
// its default icon as an image, and the web data stores.

#include "ipc/call.h"

#include <memory>
#include <set>
#include <string>

namespace orvane::plugins::app {

// What the actions remember between calls. Main thread only.
struct AppActionState {
    // The windows `app_hide` hid, which `app_show` shows again.
    std::set<std::string> hidden_by_app;
};

// Handles `invoke` when it names one of the actions; false otherwise.
bool run_action(ipc::Invoke& invoke, const std::shared_ptr<AppActionState>& state);

} // namespace orvane::plugins::app

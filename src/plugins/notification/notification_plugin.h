#pragma once

// The "notification" plugin: the page's Notification API (its page script replaces
// `window.Notification`) and three commands: `notify` posts a notification to the
// desktop's notification centre on a worker, `request_permission` answers "granted" and
// `is_permission_granted` true. Permission is always granted here; the other names the
// grant lists for this plugin (scheduling, channels, actions) reach no handler.

#include "app/plugin.h"

#include <memory>

namespace orvane::plugins {

std::shared_ptr<Plugin> notification_plugin();

} // namespace orvane::plugins

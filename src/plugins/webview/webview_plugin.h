#pragma once

// The "webview" plugin: the page's web view commands, and the page script that sends
// `window.print` to the shell. Built so far: the granted questions (`get_all_webviews`,
// `webview_position`, `webview_size`); the actions are still to come, and
// `internal_toggle_devtools` stays unhandled on purpose (there is no inspector).

#include "app/plugin.h"

#include <memory>

namespace orvane::plugins {

std::shared_ptr<Plugin> webview_plugin();

} // namespace orvane::plugins

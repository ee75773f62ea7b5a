#pragma once

// The "webview" plugin: the page's web view commands, and the page script that sends
// `window.print` to the shell. Every command is handled but `internal_toggle_devtools`,
// which stays unhandled on purpose (there is no inspector).

#include "app/plugin.h"

#include <memory>

namespace orvane::plugins {

std::shared_ptr<Plugin> webview_plugin();

} // namespace orvane::plugins

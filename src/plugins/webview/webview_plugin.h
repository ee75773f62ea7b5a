#pragma once

// The "webview" plugin: the page's web view commands. Its commands are not built yet; until they are, the
// plugin keeps its place in the store order, so hooks and page scripts are already
// ordered as they will be.

#include "app/plugin.h"

#include <memory>

namespace orvane::plugins {

std::shared_ptr<Plugin> webview_plugin();

} // namespace orvane::plugins

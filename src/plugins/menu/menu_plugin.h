#pragma once

// The "menu" plugin: menus and menu items held for the page in resource tables, the
// application menu, and the items' activations sent over the page's channels.

#include "app/plugin.h"

#include <memory>

namespace orvane::plugins {

std::shared_ptr<Plugin> menu_plugin();

// Builds the default application menu and installs it (main thread, at start-up).
Result<void> install_default_menu(const AppHandle& app);

} // namespace orvane::plugins

#pragma once

// The "app" plugin: what the page may ask about the application (name, version,
// identifier, framework version, package kind, whether it has several windows), read
// from the Context and the executable's bundle-type marker at each call, and the
// application-wide actions (show, hide, theme, data stores, the default icon as an
// image). `register_listener` and `remove_listener` stay unhandled on purpose.

#include "app/plugin.h"

#include <memory>
#include <string_view>

namespace orvane::plugins {

// The framework version the page sees.
inline constexpr std::string_view kFrameworkVersion = "2.11.5";

std::shared_ptr<Plugin> app_plugin();

} // namespace orvane::plugins

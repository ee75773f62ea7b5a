#pragma once

// The application menu the shell installs at start-up: the application, File, Edit,
// View, Window and Help submenus with the desktop's standard items.

#include "plugins/menu/menu_item.h"

#include <string_view>
#include <vector>

namespace orvane::plugins::menu {

inline constexpr std::string_view kWindowMenuId = "__vossa_window_menu__";
inline constexpr std::string_view kHelpMenuId = "__vossa_help_menu__";

// The menu for the application `product` at `version` (the About item's metadata).
// `made`, when given, receives every object in the order it was made.
ItemPtr build_default_menu(std::string_view product, std::string_view version,
                           std::vector<ItemPtr>* made = nullptr);

} // namespace orvane::plugins::menu

#pragma once

// What a native menu bar or popup draws for one of the shell's menus, within the limits
// that keep drawing it short: a page can make a handful of menus that share submenus
// reach billions of entries.

#include "plugins/menu/menu_item.h"

namespace orvane::plugins::menu {

// GTK builds a bar of this many entries with accelerators in about 50 ms here; its
// accelerator table costs grow with the square of the entries past that.
inline constexpr size_t kMaxDrawnEntries = 1000;
// Each level is a window of its own; no one opens a menu deeper than this.
inline constexpr int kMaxDrawnDepth = 16;
// The texts and ids of every entry: laying out text costs about a microsecond a byte.
inline constexpr size_t kMaxDrawnTextBytes = 64 * 1024;
// Every drawn entry copies its icon's pixels, which the toolkit then scales down.
inline constexpr size_t kMaxDrawnIconBytes = 4 * 1024 * 1024;

// The entries `menu`'s children draw as (a bar's titles or a popup's first level), or
// "menu error: …" when they would pass a limit above. Stops counting at the first limit
// passed, so the work is bounded by the limits whatever the menu holds. Main thread.
Result<std::vector<platform::MenuEntry>> render_menu(const MenuItem& menu);

} // namespace orvane::plugins::menu

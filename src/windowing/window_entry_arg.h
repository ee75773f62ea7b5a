#pragma once

// A window entry sent by a page as a command argument, read with the entry's own rules
// (including keys given twice in the sent text).

#include "app/window_config.h"
#include "ipc/call.h"

#include <string_view>

namespace orvane {

// The window entry in argument `key` (required); failures name the command and the key.
Result<WindowConfig> window_config_arg(const ipc::Invoke& invoke, std::string_view key);

// A page's window creation: reads the entry in "options", creates the window with its
// web view on the main thread and answers null, or the reader's or creation's error.
void create_window_for_page(ipc::Invoke& invoke);

} // namespace orvane

#pragma once

// The page's IPC initialization script, rendered once per process with the invoke key.

#include "support/error.h"

#include <string>
#include <string_view>

namespace orvane::ipc {

// The channel data fetch command.
inline constexpr std::string_view kFetchChannelDataCommand = "plugin:__VOSSA_CHANNEL__|fetch";
// The operating system name the page scripts report.
inline constexpr std::string_view kOsName = "macos";

Result<std::string> render_ipc_script(std::string_view invoke_key);

} // namespace orvane::ipc

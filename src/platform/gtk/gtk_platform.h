#pragma once

// The desktop backend: GTK 3 windows with WebKitGTK 4.1 web views on the GTK main loop.
// This header includes no toolkit header, so the program's entry can choose it.

#include "platform/platform.h"
#include "support/error.h"

#include <memory>

namespace orvane::platform {

// Main thread: the calling thread becomes the platform's main thread. Fails, without
// ending the process, when GTK cannot start (no display).
Result<std::unique_ptr<Platform>> make_gtk_platform();

} // namespace orvane::platform

#pragma once

// `install` (an `Update` and the `DownloadedBytes` of its archive) and
// `download_and_install` (fetch, verify and install at once). Installation writes the new
// bundle over the install path and answers null; the page restarts the application
// through the process plugin. The file work runs on a worker; only the privileged
// replacement, when the bundle may not be moved, runs on the main thread.

#include "ipc/call.h"

namespace orvane::plugins::updater {

void install(ipc::Invoke& invoke);
void download_and_install(ipc::Invoke& invoke);

} // namespace orvane::plugins::updater

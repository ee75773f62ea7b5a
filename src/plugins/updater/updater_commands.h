#pragma once

// The updater's page commands. Arguments are read on the main thread; the network and
// file work runs on a worker and answers from there.

#include "ipc/call.h"
#include "update/updater_config.h"

namespace orvane::plugins::updater {

// The parsed "updater" section (managed state).
struct UpdaterState {
    update::UpdaterConfig config;
};

// `check`, `download`, `install` and `download_and_install`; false for another command.
bool run_updater_command(ipc::Invoke& invoke);

} // namespace orvane::plugins::updater

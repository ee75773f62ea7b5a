#pragma once

// The start-up routine: invoke key and IPC script, service plugins, the context on its
// own thread, the build, and the loop. Does not return.

#include "app/app.h"
#include "platform/platform.h"

#include <functional>
#include <memory>

namespace orvane {

// Makes the platform backend on the main thread; an error is fatal.
using PlatformFactory = std::function<Result<std::unique_ptr<platform::Platform>>()>;

// `on_event` sees every run event after the plugins (the shipped entry point passes none).
[[noreturn]] void run_shell(const PlatformFactory& make_platform, RunCallback on_event = {});

// Process preparation before start-up: standard descriptors reopened on /dev/null when
// closed, SIGPIPE ignored.
void prepare_process();

} // namespace orvane

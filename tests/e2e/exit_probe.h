#pragma once

// Records whether the loop was asked to exit before it ended.

#include "app/plugin.h"
#include "app/run_event.h"

#include <memory>
#include <variant>

namespace orvane::e2e {

struct ExitProbe {
    bool exit_requested = false;
    bool exited = false;
    std::shared_ptr<Plugin> plugin() {
        return PluginBuilder("exit-probe")
            .on_event([this](const AppHandle&, const RunEvent& event) {
                if (std::holds_alternative<run_event::ExitRequested>(event))
                    exit_requested = true;
                if (std::holds_alternative<run_event::Exit>(event))
                    exited = true;
            })
            .build();
    }
};

} // namespace orvane::e2e

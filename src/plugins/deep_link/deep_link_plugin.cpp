/*
 * Links the run events to the page's commands through one shared state: the event hook stores the
 * latest batch of URLs and the command handler reads it under the same mutex. Each hook holds the
 * state by shared pointer, so it lives as long as any of them.
 */
#include "plugins/deep_link/deep_link_plugin.h"

#include "event/events.h"
#include "ipc/args.h"

#include <mutex>

namespace orvane::plugins {

namespace {

using nlohmann::json;

constexpr const char* kNewUrlEvent = "deep-link://new-url";

struct DeepLinkState {
    std::mutex mutex;
    // Empty until the first batch; `mutex` guards this field.
    std::optional<std::vector<std::string>> current;
    // The plugin's configuration section; the scheme lists have no effect here.
    json config;
};

void on_opened(const AppHandle& app, DeepLinkState& state, const std::vector<std::string>& urls) {
    // Emitted before the state changes, so a listener asking `get_current` may still see
    // the previous batch.
    (void)event::emit(app, kNewUrlEvent, json(urls));
    // Locked only after the emit: a listener that asks `get_current` during it would otherwise
    // wait on a mutex this thread already holds. The batch replaces the previous one, even when
    // the emit failed.
    std::lock_guard lock(state.mutex);
    state.current = urls;
}

bool run_command(ipc::Invoke& invoke, DeepLinkState& state) {
    if (invoke.command == "get_current") {
        std::optional<std::vector<std::string>> current;
        {
            // Copied under the lock and answered after its release, so the resolver never runs
            // with the mutex held.
            std::lock_guard lock(state.mutex);
            current = state.current;
        }
        invoke.resolver.resolve(current ? json(*current) : json(nullptr));
        return true;
    }
    if (invoke.command == "register" || invoke.command == "unregister" || invoke.command == "is_registered") {
        auto protocol = ipc::arg<std::string>(invoke, "protocol");
        // A missing or mistyped "protocol" is reported first; a valid one still gets the platform
        // error.
        invoke.resolver.reject(protocol ? Error("unsupported platform") : protocol.error());
        return true;
    }
    return false;
}

} // namespace

std::shared_ptr<Plugin> deep_link_plugin() {
    auto state = std::make_shared<DeepLinkState>();
    return PluginBuilder("deep-link")
        .setup([state](const AppHandle&, const json& config) -> Result<void> {
            state->config = config;
            return {};
        })
        .on_event([state](const AppHandle& app, const RunEvent& event) {
            if (const auto* opened = std::get_if<run_event::Opened>(&event))
                on_opened(app, *state, opened->urls);
        })
        .invoke_handler([state](ipc::Invoke& invoke) { return run_command(invoke, *state); })
        .build();
}

} // namespace orvane::plugins

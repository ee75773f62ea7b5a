/*
 * Forwards handle calls to the one `AppState` that copied handles share, and defines that state's
 * event delivery, exit decision and shutdown. An exit request is posted to the main thread,
 * offered to the handlers there, and only then passed to the platform.
 */
#include "app/app_handle.h"

#include "app/app_state.h"

namespace orvane {

const Context& AppHandle::config() const {
    return *m_state->context;
}

// Shares ownership, unlike the reference from `config()`, which keeps nothing alive.
std::shared_ptr<const Context> AppHandle::context() const {
    return m_state->context;
}

PluginStore& AppHandle::plugins() const {
    return m_state->plugins;
}

const std::string& AppHandle::invoke_key() const {
    return m_state->invoke_key;
}

bool AppHandle::is_main_thread() const {
    return m_state->platform.is_main_thread();
}

void AppHandle::post_to_main(std::function<void()> task) const {
    m_state->platform.post(std::move(task));
}

void AppHandle::spawn(std::function<void()> task) const {
    m_state->workers.spawn(std::move(task));
}

Result<void> AppHandle::spawn_transfer(std::function<void(std::stop_token)> task) const {
    return m_state->transfers.spawn(std::move(task));
}

platform::Platform& AppHandle::platform() const {
    return m_state->platform;
}

bool AppHandle::request_exit(int code) const {
    if (!m_state->loop_running.load())
        return false;
    auto state = m_state;
    // The job owns the state, so it does not depend on this handle still existing. True means only
    // that the request was posted.
    post_to_main([state, code] { state->exit_requested(AppHandle(state), code); });
    return true;
}

bool AppHandle::request_restart() const {
    // Set first, because the main thread may handle the posted exit before this call returns.
    m_state->restart_on_exit.store(true);
    return request_exit(kRestartExitCode);
}

bool AppHandle::restart_on_exit() const {
    return m_state->restart_on_exit.load();
}

std::optional<uint64_t> AppHandle::open_main_wait(std::function<void()> abandon) const {
    return m_state->main_waits.open(std::move(abandon));
}

void AppHandle::finish_main_wait(const std::weak_ptr<AppState>& state, uint64_t id) {
    if (auto s = state.lock())
        s->main_waits.finish(id);
}

void AppHandle::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
    std::lock_guard lock(m_state->state_mutex);
    // A second value of the same type replaces the first; earlier holders keep theirs.
    m_state->managed[type] = std::move(value);
}

std::shared_ptr<void> AppHandle::state_erased(std::type_index type) const {
    std::lock_guard lock(m_state->state_mutex);
    auto it = m_state->managed.find(type);
    // Null when nothing of this type was managed, so callers must check.
    return it == m_state->managed.end() ? nullptr : it->second;
}

void AppState::deliver(const AppHandle& app, const RunEvent& event) {
    for (const auto& plugin : plugins.snapshot())
        plugin->on_event(app, event);
    if (callback)
        callback(app, event);
}

void AppState::shutdown() {
    // Must come first: a worker waiting for the main thread would otherwise never be answered, and
    // the join below would hang.
    main_waits.close();
    // Transfers before workers: a finished download may still hand its install over.
    if (!transfers.stop(kTransferStopLimit))
        transfers_left.store(true);
    workers.join();
}

void AppState::exit_requested(const AppHandle& app, std::optional<int> code) {
    ExitRequestApi api;
    // Handlers get a pointer to a local, valid only during this delivery.
    deliver(app, run_event::ExitRequested{code, &api});
    if (!api.prevented())
        platform.exit(0);
}

} // namespace orvane

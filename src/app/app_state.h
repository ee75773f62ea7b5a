#pragma once

// What an AppHandle points to: the runtime's own state plus the extension slots that the
// layers above fill when the composition root assembles the application. The runtime
// calls the slots and knows nothing of what fills them. Plugins use AppHandle.

#include "app/app_handle.h"
#include "app/main_waits.h"
#include "app/plugin.h"
#include "app/transfer_threads.h"
#include "app/worker_pool.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <typeindex>
#include <unordered_map>

namespace orvane {

class AppState : public std::enable_shared_from_this<AppState> {
  public:
    AppState(platform::Platform& platform, std::shared_ptr<const Context> context, std::string invoke_key,
             std::string ipc_script)
        : platform(platform), context(std::move(context)), invoke_key(std::move(invoke_key)),
          ipc_script(std::move(ipc_script)) {}

    platform::Platform& platform;
    const std::shared_ptr<const Context> context;
    const std::string invoke_key;
    const std::string ipc_script;

    PluginStore plugins;
    WorkerPool workers;
    TransferThreads transfers;
    MainWaits main_waits;

    // How long shutdown waits for the stopped transfers to end: a stopped request ends
    // at once, but a host name lookup in progress may not give up. The process must end
    // within 2 s of `Exit`.
    static constexpr std::chrono::milliseconds kTransferStopLimit{1000};
    // Set by shutdown when transfers were still running at its limit.
    std::atomic<bool> transfers_left{false};

    std::atomic<bool> restart_on_exit{false};
    std::atomic<bool> loop_running{false};
    std::atomic<bool> setup_done{false};
    // Set at build when the web engine's version cannot be read.
    bool webview_runtime_missing = false;

    // ---- extension slots the layers above fill at build (main thread) ----
    using SchemeHandler =
        std::function<void(const WebviewRef&, platform::SchemeRequest, platform::SchemeResponder)>;
    SchemeHandler ipc_scheme_handler;
    SchemeHandler vossa_scheme_handler;
    std::function<void(const WebviewRef&, std::string body, std::string origin_url)> ipc_message_handler;
    // A close request for a window: true keeps the window open (a page decides).
    std::function<bool(const std::string& window_label)> close_requested_listener;
    // Emits a built-in window event ("vossa://…") to the window's listeners and pages.
    std::function<void(const std::string& window_label, const std::string& event,
                       const nlohmann::json& payload)>
        emit_window_event;
    // At `Ready`: creates the configured windows.
    std::function<void(const AppHandle&)> open_configured_windows;
    // A later launch of the program asked for this one: it comes to the front.
    std::function<void(const AppHandle&)> bring_forward;
    // At exit, in this order: the resource tables, then the web views and their windows.
    std::function<void()> release_resources;
    std::function<void()> release_windows;

    // The application callback given to `App::run`.
    std::function<void(const AppHandle&, const RunEvent&)> callback;

    // Main thread: delivers `event` to every plugin's `on_event`, in store order, then
    // to the application callback.
    void deliver(const AppHandle& app, const RunEvent& event);
    // Main thread: sends `ExitRequested` and ends the loop with 0 unless prevented.
    void exit_requested(const AppHandle& app, std::optional<int> code);

    // Main thread, once the loop has ended (and again, harmlessly, when the App goes):
    // abandons every wait for the main thread, so no worker blocks on the loop; stops
    // the transfers and waits for them up to kTransferStopLimit (shutdown never waits on
    // the network); then waits for the running worker tasks, whose work is bounded (an
    // install moving files must finish), and refuses new ones. After it the last
    // reference to this state is never dropped inside the worker pool.
    void shutdown();

    std::mutex state_mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> managed;
};

} // namespace orvane

#pragma once

// Plugins: the unit that owns commands, page scripts and hooks. The five service plugins
// and the framework's command plugins all implement this interface; most are made with
// `PluginBuilder` from parts.
//
// Hooks run on the main thread; `initialize` on the thread that builds the app.

#include "app/run_event.h"
#include "platform/platform.h"
#include "support/error.h"

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class AppHandle;
struct WindowRef;
struct WebviewRef;

namespace ipc {
struct Invoke; // one page call addressed to a plugin
}

struct PageLoadPayload {
    platform::PageLoadState state;
    std::string url;
};

class Plugin {
  public:
    virtual ~Plugin() = default;

    virtual std::string_view name() const = 0;
    // Called at every (re)initialization with the app and the plugin's configuration
    // section (null when there is none).
    virtual Result<void> initialize(const AppHandle& app, const nlohmann::json& config) = 0;
    // The plugin's page script, injected at document start (main frame only).
    virtual std::optional<std::string> initialization_script() const { return std::nullopt; }
    virtual std::optional<platform::UserScript> initialization_script_for_frames() const;
    virtual void window_created(const WindowRef&) {}
    virtual void webview_created(const WebviewRef&) {}
    // False blocks the navigation.
    virtual bool on_navigation(const WebviewRef&, const std::string& /*url*/) { return true; }
    virtual void on_page_load(const WebviewRef&, const PageLoadPayload&) {}
    // A new document committed in the web view: what the plugin keeps for the one before
    // (listeners, channels, answers, resources) can never reach it again and goes now.
    virtual void on_new_document(const WebviewRef&) {}
    virtual void on_event(const AppHandle&, const RunEvent&) {}
    // Handles a page call addressed to this plugin; false when it has no such command.
    virtual bool extend_api(ipc::Invoke&) { return false; }
};

// A plugin assembled from parts: name, optional page script, command handler, a one-shot
// setup hook run by the first `initialize`, and the hooks (defaults do nothing and allow
// every navigation), plus a drop hook.
class BuiltPlugin final : public Plugin {
  public:
    using Setup = std::function<Result<void>(const AppHandle&, const nlohmann::json&)>;
    using InvokeHandler = std::function<bool(ipc::Invoke&)>;

    ~BuiltPlugin() override;

    std::string_view name() const override { return m_name; }
    Result<void> initialize(const AppHandle& app, const nlohmann::json& config) override;
    std::optional<std::string> initialization_script() const override { return m_script; }
    void window_created(const WindowRef& w) override;
    void webview_created(const WebviewRef& w) override;
    bool on_navigation(const WebviewRef& w, const std::string& url) override;
    void on_page_load(const WebviewRef& w, const PageLoadPayload& p) override;
    void on_new_document(const WebviewRef& w) override;
    void on_event(const AppHandle& app, const RunEvent& e) override;
    bool extend_api(ipc::Invoke& invoke) override;

  private:
    friend class PluginBuilder;
    BuiltPlugin() = default;

    std::string m_name;
    std::optional<std::string> m_script;
    InvokeHandler m_invoke;
    Setup m_setup;
    bool m_setup_done = false;
    std::function<void(const WindowRef&)> m_window_created;
    std::function<void(const WebviewRef&)> m_webview_created;
    std::function<bool(const WebviewRef&, const std::string&)> m_on_navigation;
    std::function<void(const WebviewRef&, const PageLoadPayload&)> m_on_page_load;
    std::function<void(const WebviewRef&)> m_on_new_document;
    std::function<void(const AppHandle&, const RunEvent&)> m_on_event;
    std::function<void()> m_on_drop;
};

class PluginBuilder {
  public:
    explicit PluginBuilder(std::string name);

    PluginBuilder& js_init_script(std::string script);
    PluginBuilder& invoke_handler(BuiltPlugin::InvokeHandler handler);
    PluginBuilder& setup(BuiltPlugin::Setup setup);
    PluginBuilder& on_window_ready(std::function<void(const WindowRef&)> hook);
    PluginBuilder& on_webview_ready(std::function<void(const WebviewRef&)> hook);
    PluginBuilder& on_navigation(std::function<bool(const WebviewRef&, const std::string&)> hook);
    PluginBuilder& on_page_load(std::function<void(const WebviewRef&, const PageLoadPayload&)> hook);
    PluginBuilder& on_new_document(std::function<void(const WebviewRef&)> hook);
    PluginBuilder& on_event(std::function<void(const AppHandle&, const RunEvent&)> hook);
    PluginBuilder& on_drop(std::function<void()> hook);

    std::shared_ptr<Plugin> build();

  private:
    std::unique_ptr<BuiltPlugin> m_plugin;
};

// Plugin names no plugin may take.
bool is_reserved_plugin_name(std::string_view name);

// The ordered plugin list. Thread-safe: the lock is held only to read or change the list,
// never while a plugin runs, so hooks may use the store.
class PluginStore {
  public:
    // Removes any plugin of the same name, then appends `plugin`.
    void register_plugin(std::shared_ptr<Plugin> plugin);
    std::shared_ptr<Plugin> find(std::string_view name) const;
    // A copy of the list, in registration order.
    std::vector<std::shared_ptr<Plugin>> snapshot() const;
    std::vector<std::string> names() const;

  private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Plugin>> m_plugins;
};

} // namespace orvane

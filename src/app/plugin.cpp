/*
 * Builds plugins from optional hooks and keeps the list the application looks them up in. A
 * PluginBuilder fills the private fields of one BuiltPlugin and hands it over in build(); each
 * override then forwards to its hook or, if that is empty, returns a neutral answer. The
 * PluginStore shares ownership with its callers, so a plugin they hold outlives its replacement in
 * the list.
 */
#include "app/plugin.h"

#include "app/app_handle.h"

#include <algorithm>

namespace orvane {

std::optional<platform::UserScript> Plugin::initialization_script_for_frames() const {
    auto script = initialization_script();
    if (!script)
        return std::nullopt;
    return platform::UserScript{std::move(*script), true};
}

// Runs when the last owner lets go, or when a builder is destroyed without build(). The other
// members still exist while the hook runs.
BuiltPlugin::~BuiltPlugin() {
    if (m_on_drop)
        m_on_drop();
}

Result<void> BuiltPlugin::initialize(const AppHandle& app, const nlohmann::json& config) {
    if (m_setup && !m_setup_done) {
        // Set before the call, so a setup that fails is not tried again, and an initialize made
        // from inside it returns success at once.
        m_setup_done = true;
        return m_setup(app, config);
    }
    return {};
}

void BuiltPlugin::window_created(const WindowRef& w) {
    if (m_window_created)
        m_window_created(w);
}

void BuiltPlugin::webview_created(const WebviewRef& w) {
    if (m_webview_created)
        m_webview_created(w);
}

bool BuiltPlugin::on_navigation(const WebviewRef& w, const std::string& url) {
    return m_on_navigation ? m_on_navigation(w, url) : true;
}

void BuiltPlugin::on_page_load(const WebviewRef& w, const PageLoadPayload& p) {
    if (m_on_page_load)
        m_on_page_load(w, p);
}

void BuiltPlugin::on_new_document(const WebviewRef& w) {
    if (m_on_new_document)
        m_on_new_document(w);
}

void BuiltPlugin::on_event(const AppHandle& app, const RunEvent& e) {
    if (m_on_event)
        m_on_event(app, e);
}

bool BuiltPlugin::extend_api(ipc::Invoke& invoke) {
    return m_invoke ? m_invoke(invoke) : false;
}

// The constructor is private and open to this class as a friend; std::make_unique could not reach
// it, hence the plain new.
PluginBuilder::PluginBuilder(std::string name) : m_plugin(new BuiltPlugin()) {
    m_plugin->m_name = std::move(name);
}

PluginBuilder& PluginBuilder::js_init_script(std::string script) {
    m_plugin->m_script = std::move(script);
    return *this;
}

PluginBuilder& PluginBuilder::invoke_handler(BuiltPlugin::InvokeHandler handler) {
    m_plugin->m_invoke = std::move(handler);
    return *this;
}

PluginBuilder& PluginBuilder::setup(BuiltPlugin::Setup setup) {
    m_plugin->m_setup = std::move(setup);
    return *this;
}

PluginBuilder& PluginBuilder::on_window_ready(std::function<void(const WindowRef&)> hook) {
    m_plugin->m_window_created = std::move(hook);
    return *this;
}

PluginBuilder& PluginBuilder::on_webview_ready(std::function<void(const WebviewRef&)> hook) {
    m_plugin->m_webview_created = std::move(hook);
    return *this;
}

PluginBuilder& PluginBuilder::on_navigation(std::function<bool(const WebviewRef&, const std::string&)> hook) {
    m_plugin->m_on_navigation = std::move(hook);
    return *this;
}

PluginBuilder&
PluginBuilder::on_page_load(std::function<void(const WebviewRef&, const PageLoadPayload&)> hook) {
    m_plugin->m_on_page_load = std::move(hook);
    return *this;
}

PluginBuilder& PluginBuilder::on_new_document(std::function<void(const WebviewRef&)> hook) {
    m_plugin->m_on_new_document = std::move(hook);
    return *this;
}

PluginBuilder& PluginBuilder::on_event(std::function<void(const AppHandle&, const RunEvent&)> hook) {
    m_plugin->m_on_event = std::move(hook);
    return *this;
}

PluginBuilder& PluginBuilder::on_drop(std::function<void()> hook) {
    m_plugin->m_on_drop = std::move(hook);
    return *this;
}

// Leaves the builder empty: every setter dereferences m_plugin, so none may be called afterwards,
// nor a second build() expected to give a plugin.
std::shared_ptr<Plugin> PluginBuilder::build() {
    return std::shared_ptr<Plugin>(std::move(m_plugin));
}

bool is_reserved_plugin_name(std::string_view name) {
    return name == "core" || name == "vossa";
}

void PluginStore::register_plugin(std::shared_ptr<Plugin> plugin) {
    std::lock_guard lock(m_mutex);
    auto name = plugin->name();
    // `name` may view text inside the plugin itself; the parameter keeps that object alive, even
    // when the same one is registered twice. Registering A, B, then another A leaves B, A.
    m_plugins.erase(
        std::remove_if(m_plugins.begin(), m_plugins.end(), [&](const auto& p) { return p->name() == name; }),
        m_plugins.end());
    m_plugins.push_back(std::move(plugin));
}

std::shared_ptr<Plugin> PluginStore::find(std::string_view name) const {
    std::lock_guard lock(m_mutex);
    for (const auto& p : m_plugins) {
        if (p->name() == name)
            return p;
    }
    return nullptr;
}

std::vector<std::shared_ptr<Plugin>> PluginStore::snapshot() const {
    std::lock_guard lock(m_mutex);
    // The copy is finished before the lock is released, so a caller can iterate over it while
    // others register plugins.
    return m_plugins;
}

std::vector<std::string> PluginStore::names() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    // Copied into strings, because a view could dangle once its plugin is replaced.
    for (const auto& p : m_plugins)
        out.emplace_back(p->name());
    return out;
}

} // namespace orvane

/*
 * Turns a window entry into the attributes a web view is made with, and builds the callbacks that
 * route its page's requests, messages, navigations, loads and drags to the bridge, the plugins and
 * the window's events. Each callback holds a weak reference to the application state and locks it
 * anew on every call, so each also decides what to answer once the application is gone. Those that
 * report on a web view look up its current window by label at that moment.
 */
#include "windowing/webview_setup.h"

#include "ipc/authority.h"
#include "ipc/dispatch.h"
#include "ipc/page_scripts.h"
#include "manager/window_manager.h"
#include "support/http_text.h"

namespace orvane {

using nlohmann::json;
namespace pf = platform;

namespace {

// Only Enter and Drop carry paths; the other drag events give an empty list.
std::vector<std::string> paths_of(const pf::DragDropEvent& e) {
    if (auto* enter = std::get_if<pf::drag_event::Enter>(&e))
        return enter->paths;
    if (auto* drop = std::get_if<pf::drag_event::Drop>(&e))
        return drop->paths;
    return {};
}

// The length test comes first, so a text shorter than the prefix is a plain mismatch. Case is
// ignored: "DATA:x" starts with "data:".
bool starts_with_ci(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// The web view as the bridge and the plugins see it now: with the window that holds it.
WebviewRef ref_of(const std::shared_ptr<AppState>& state, const std::string& label) {
    AppHandle app(state);
    auto& webviews = webview_table(app);
    // Without a table entry the web view's own label stands in for the window's, which is the
    // right name for a web view created together with its window, as both share one label.
    std::string window = webviews.window_of(label).value_or(label);
    auto document = webviews.document_of(label);
    return WebviewRef{std::move(app), label, std::move(window), document};
}

// Main thread: the web view shows a new document. What the old one made goes first, so
// nothing of it reaches the new one.
void begin_document(const std::shared_ptr<AppState>& state, const std::string& label) {
    // A false result ends here and the plugins hear nothing. Otherwise the reference is built
    // after the table has switched, so it carries the document the table holds now.
    if (!webview_table(AppHandle(state)).begin_document(label))
        return;
    auto ref = ref_of(state, label);
    for (const auto& plugin : state->plugins.snapshot())
        plugin->on_new_document(ref);
}

// Camera and microphone: only for a page the shipped grant names, in its top frame.
bool allows_user_media(const std::shared_ptr<AppState>& state, const std::string& page_url) {
    // A missing authority or a page URL that does not parse means refusal, not permission.
    const auto* authority = ipc::authority_of(AppHandle(state));
    auto url = url::Url::parse(page_url);
    return authority && url && authority->names_remote_page(*url);
}

bool decide_navigation(const std::shared_ptr<AppState>& state, const WebviewRef& ref,
                       const std::string& url) {
    // The shell never blocks what it cannot parse, nor pages of a web view that is gone.
    if (url.find(':') == std::string::npos)
        return true;
    if (!webview_table(AppHandle(state)).contains(ref.label))
        return true;
    // Plugins are asked in snapshot order and the first refusal decides; those after it are not
    // asked about this URL.
    for (const auto& plugin : state->plugins.snapshot()) {
        if (!plugin->on_navigation(ref, url))
            return false;
    }
    return true;
}

// The shape depends on the event: Leave gives null, Over an object with the position alone, Enter
// and Drop the position and the paths.
json drag_payload(const pf::DragDropEvent& event) {
    json payload = nullptr;
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (!std::is_same_v<E, pf::drag_event::Leave>) {
                // Drag positions reach the page as floating point numbers.
                payload = {
                    {"position",
                     {{"x", static_cast<double>(e.position.x)}, {"y", static_cast<double>(e.position.y)}}}};
                if constexpr (!std::is_same_v<E, pf::drag_event::Over>)
                    payload["paths"] = paths_of(event);
            }
        },
        event);
    return payload;
}

} // namespace

// Joins base and path with one slash however they are written: base "b" or "b/" with path
// "index.html" or "//index.html" gives "b/index.html". An empty path gives "b/".
std::string resolve_webview_url(const WebviewUrl& url, const std::string& base_url) {
    if (url.kind == WebviewUrl::Kind::External)
        return url.value;
    std::string base = base_url;
    if (base.empty() || base.back() != '/')
        base += '/';
    std::string_view path = url.value;
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    return base + std::string(path);
}

// The check runs on the resolved URL, so it sees the string the web view would load.
Result<std::string> webview_url(const AppState& state, const WindowConfig& config) {
    std::string url = resolve_webview_url(config.url, state.context->base_url());
    if (starts_with_ci(url, "data:"))
        return make_error("data URLs are not supported without the `webview-data-url` feature.");
    return url;
}

Result<pf::WebViewAttributes> webview_attributes(const AppState& state, const WindowConfig& config,
                                                 const std::string& window_label, std::string url) {
    ipc::PageScriptInputs scripts;
    scripts.window_label = window_label;
    scripts.webview_label = config.label;
    scripts.use_https_scheme = config.use_https_scheme;
    scripts.freeze_prototype = state.context->freeze_prototype;
    scripts.zoom_hotkeys = config.zoom_hotkeys_enabled;
    if (config.zoom_hotkeys_enabled)
        scripts.zoom_hotkey_script = ipc::zoom_hotkey_script();
    // A pointer into the state, not a copy. It has to stay valid only until the scripts are
    // assembled below.
    scripts.ipc_script = &state.ipc_script;
    for (const auto& plugin : state.plugins.snapshot()) {
        // A plugin without a frame script adds nothing; the others keep their snapshot order.
        if (auto script = plugin->initialization_script_for_frames())
            scripts.plugin_scripts.push_back(std::move(*script));
    }

    pf::WebViewAttributes a;
    a.url = std::move(url);
    a.user_scripts = TRY(ipc::assemble_page_scripts(scripts));
    // The scheme handler tells requests apart by these names: "ipc" goes to the bridge's handler
    // and anything else to the other one. A scheme added here would land in that second branch.
    a.custom_schemes = {"vossa", "ipc"};
    a.drag_drop = config.drag_drop_enabled;
    a.user_agent = config.user_agent;
    a.incognito = config.incognito;
    a.data_directory = config.data_directory;
    a.transparent = config.transparent;
    a.background_color = config.background_color;
    a.focus = config.focus;
    a.accept_first_mouse = config.accept_first_mouse;
    a.javascript_disabled = config.javascript_disabled;
    a.proxy_url = config.proxy_url;
    a.data_store_identifier = config.data_store_identifier;
    a.link_preview = config.allow_link_preview;
    a.background_throttling = config.background_throttling;
    a.additional_browser_args = config.additional_browser_args;
    return a;
}

pf::WebViewHandlers webview_handlers(const AppHandle& app, const std::string& label) {
    std::weak_ptr<AppState> weak = app.internals().weak_from_this();
    pf::WebViewHandlers h;
    h.on_scheme_request = [weak, label](pf::SchemeRequest request, pf::SchemeResponder respond) {
        auto state = weak.lock();
        // The responder is answered even when the application is gone or no handler is set, so the
        // request does not stay open.
        if (!state)
            return respond(pf::SchemeResponse{404, {}, {}});
        // A reference into the state, valid through the call because the locked pointer above
        // keeps the state alive.
        const auto& handler =
            request.scheme == "ipc" ? state->ipc_scheme_handler : state->vossa_scheme_handler;
        if (!handler)
            return respond(pf::SchemeResponse{404, {}, {}});
        handler(ref_of(state, label), std::move(request), std::move(respond));
    };
    h.on_script_message = [weak, label](std::string body, std::string origin) {
        auto state = weak.lock();
        if (state && state->ipc_message_handler)
            state->ipc_message_handler(ref_of(state, label), std::move(body), std::move(origin));
    };
    h.on_navigation = [weak, label](const std::string& url) {
        auto state = weak.lock();
        // Once the application is gone, navigation is allowed; user media below takes the opposite
        // default and is refused.
        return !state || decide_navigation(state, ref_of(state, label), url);
    };
    h.on_page_load = [weak, label](pf::PageLoadState load, const std::string& url) {
        auto state = weak.lock();
        if (!state)
            return;
        // A commit starts a new document and returns, so the plugins' page load hook hears only of
        // the other load states.
        if (load == pf::PageLoadState::Committed)
            return begin_document(state, label);
        auto ref = ref_of(state, label);
        PageLoadPayload payload{load, url};
        for (const auto& plugin : state->plugins.snapshot())
            plugin->on_page_load(ref, payload);
    };
    h.on_user_media = [weak](const std::string& page_url) {
        auto state = weak.lock();
        return state && allows_user_media(state, page_url);
    };
    h.on_drag_drop = [weak, label](const pf::DragDropEvent& event) {
        auto state = weak.lock();
        if (!state)
            return true;
        // Indexed by the position of the alternative in the event variant, so the order must stay
        // Enter, Over, Drop, Leave. Reordering either side would send events under the wrong name.
        static constexpr const char* kNames[] = {"vossa://drag-enter", "vossa://drag-over",
                                                 "vossa://drag-drop", "vossa://drag-leave"};
        if (state->emit_window_event)
            state->emit_window_event(ref_of(state, label).window_label, kNames[event.index()],
                                     drag_payload(event));
        return true;
    };
    return h;
}

} // namespace orvane

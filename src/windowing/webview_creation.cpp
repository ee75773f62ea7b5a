/*
 * Keeps two tables in step while web views come and go: the web view table holds each native
 * object and the label of its window, and the window table lists the web views of each window.
 * Adding and moving check their labels and do the native work that can fail before touching either
 * table, so an error leaves both as they were.
 */
#include "windowing/webview_creation.h"

#include "app/app_state.h"
#include "manager/window_manager.h"
#include "windowing/webview_setup.h"
#include "windowing/window_creation.h"

namespace orvane {

Result<void> add_webview(const AppHandle& app, const std::string& window_label, const WindowConfig& config,
                         const WebviewPlacementRequest& placement) {
    auto& state = app.internals();
    TRY_VOID(check_label(config.label));
    if (webview_table(app).contains(config.label))
        return make_error("a webview with label `" + config.label + "` already exists");
    auto* window = window_table(app).native(window_label);
    if (!window)
        return make_error("window not found");

    std::string url = TRY(webview_url(state, config));
    auto attributes = TRY(webview_attributes(state, config, window_label, std::move(url)));
    attributes.bounds = placement.bounds;
    attributes.auto_resize = placement.auto_resize;
    auto webview =
        TRY(state.platform.create_webview(*window, attributes, webview_handlers(app, config.label)));

    auto record = std::make_unique<WebviewRecord>();
    record->label = config.label;
    record->window_label = window_label;
    record->native = std::move(webview);
    webview_table(app).insert(std::move(record));
    window_table(app).add_webview(window_label, config.label);

    // Both tables hold the web view by now, so a plugin that looks up the label in
    // `webview_created` finds it.
    WebviewRef ref{app, config.label, window_label};
    for (const auto& plugin : state.plugins.snapshot())
        plugin->webview_created(ref);
    if (state.emit_window_event)
        state.emit_window_event(window_label, "vossa://webview-created", {{"label", config.label}});
    return {};
}

Result<void> close_webview(const AppHandle& app, std::string_view label) {
    auto record = webview_table(app).remove(label);
    if (!record)
        return make_error("webview not found");
    window_table(app).remove_webview(record->window_label, label);
    // Built while the record still exists, because the reset below frees the labels it is read
    // from.
    run_event::WebviewDestroyed gone{record->label, record->window_label};
    // The native web view goes before anyone hears of it.
    record.reset();
    app.internals().deliver(app, gone);
    return {};
}

Result<void> reparent_webview(const AppHandle& app, std::string_view label, const std::string& window_label) {
    auto from = webview_table(app).window_of(label);
    auto* webview = webview_table(app).native(label);
    if (!from || !webview)
        return make_error("webview not found");
    auto* window = window_table(app).native(window_label);
    if (!window)
        return make_error("window not found");
    // Comes after both lookups, so an unknown label still fails, while a move to the current
    // window succeeds and changes nothing.
    if (*from == window_label)
        return {};
    // The last step that can fail. Once `set_window` has run below, the handlers' lookup by label
    // attributes events to the new window.
    TRY_VOID(webview->reparent(*window));
    window_table(app).remove_webview(*from, label);
    window_table(app).add_webview(window_label, std::string(label));
    webview_table(app).set_window(label, window_label);
    return {};
}

} // namespace orvane

/*
 * Builds the ordered list of scripts a page runs at document start. assemble_page_scripts joins
 * fixed embedded scripts, the caller's rendered IPC script, metadata rendered on each call from
 * the two labels, and an init wrapper picked from four cached variants, then appends the plugin,
 * web view and zoom scripts. Failures travel back as Results, except in zoom_hotkey_script, which
 * has no error to return and calls fatal_unwrap.
 */
#include "ipc/page_scripts.h"

#include "ipc/ipc_script.h"
#include "support/fatal.h"
#include "support/js_literal.h"
#include "support/raw_template.h"

#include <array>
#include <nlohmann/json.hpp>

namespace orvane::embedded {
extern const std::string_view window_ipc_js;
extern const std::string_view bootstrap_js;
extern const std::string_view metadata_js;
extern const std::string_view pattern_js;
extern const std::string_view ipc_pattern_js;
extern const std::string_view core_js;
extern const std::string_view event_init_js;
extern const std::string_view freeze_prototype_js;
extern const std::string_view init_wrapper_js;
extern const std::string_view zoom_hotkeys_js;
} // namespace orvane::embedded

namespace orvane::ipc {

namespace {

// A label as a plain JSON string; nlohmann throws on text that is not UTF-8.
Result<std::string> json_string(const std::string& text) {
    try {
        return nlohmann::json(text).dump();
    } catch (const nlohmann::json::exception& e) {
        return make_error(e.what());
    }
}

// The smaller templates are filled first, because their finished text is inserted raw into the
// wrapper; the first one to fail ends the rendering.
Result<std::string> render_init_wrapper(bool freeze_prototype, bool use_https_scheme) {
    auto pattern = TRY(render_template(embedded::pattern_js,
                                       {template_json("pattern", nlohmann::json{{"pattern", kPattern}})}));
    auto ipc_pattern =
        TRY(render_template(embedded::ipc_pattern_js, {template_json("isolation_origin", "")}));
    auto core = TRY(render_template(embedded::core_js,
                                    {
                                        template_json("os_name", std::string(kOsName)),
                                        template_json("protocol_scheme", use_https_scheme ? "https" : "http"),
                                    }));
    return render_template(
        embedded::init_wrapper_js,
        {
            template_raw("pattern_script", std::move(pattern)),
            template_raw("ipc_script", std::move(ipc_pattern)),
            template_raw("core_script", std::move(core)),
            template_raw("event_initialization_script", std::string(embedded::event_init_js)),
            template_raw("freeze_prototype",
                         freeze_prototype ? std::string(embedded::freeze_prototype_js) : ""),
        });
}

// The init wrapper depends only on the two flags, so every variant is rendered once.
const Result<std::string>& init_wrapper(bool freeze_prototype, bool use_https_scheme) {
    // C++ initializes a function-local static once even when threads race to it, and later calls
    // only read it. A failed variant is cached as well, so its error comes back on each later call
    // with the same flags.
    static const std::array<Result<std::string>, 4> kVariants = {
        render_init_wrapper(false, false),
        render_init_wrapper(false, true),
        render_init_wrapper(true, false),
        render_init_wrapper(true, true),
    };
    // The index must match the order above: freezing with https gives 2 + 1 = 3, the last entry,
    // and https alone gives 1.
    return kVariants[(freeze_prototype ? 2 : 0) + (use_https_scheme ? 1 : 0)];
}

Result<std::string> render_metadata(const PageScriptInputs& in) {
    auto window_label = TRY(json_string(in.window_label));
    auto webview_label = TRY(json_string(in.webview_label));
    // The labels are JSON literals by now, so they go in raw; encoding them again would quote them
    // twice.
    return render_template(embedded::metadata_js, {
                                                      template_raw("window_label", std::move(window_label)),
                                                      template_raw("webview_label", std::move(webview_label)),
                                                  });
}

} // namespace

Result<std::vector<platform::UserScript>> assemble_page_scripts(const PageScriptInputs& in) {
    if (in.ipc_script == nullptr)
        return make_error("the IPC initialization script is not rendered");
    const auto& wrapper = init_wrapper(in.freeze_prototype, in.use_https_scheme);
    if (!wrapper)
        return std::unexpected(wrapper.error());
    auto metadata = TRY(render_metadata(in));

    std::vector<platform::UserScript> scripts;
    // Five fixed scripts come first, and the final 1 leaves room for the optional zoom script.
    scripts.reserve(5 + in.plugin_scripts.size() + in.webview_scripts.size() + 1);
    // The second field is main_frame_only, so these five scripts run in the main frame and not in
    // subframes.
    scripts.push_back({std::string(embedded::window_ipc_js), true});
    scripts.push_back({std::string(embedded::bootstrap_js), true});
    scripts.push_back({*in.ipc_script, true});
    scripts.push_back({std::move(metadata), true});
    scripts.push_back({*wrapper, true});
    // The function around each plugin gives it a scope of its own, so its top-level declarations
    // do not become page globals. The plugin's choice of frames is kept.
    for (const auto& plugin : in.plugin_scripts)
        scripts.push_back({"(function () { " + plugin.source + " })();", plugin.main_frame_only});
    for (const auto& own : in.webview_scripts)
        scripts.push_back(own);
    if (in.zoom_hotkeys && in.zoom_hotkey_script)
        scripts.push_back({*in.zoom_hotkey_script, true});
    return scripts;
}

const std::string& zoom_hotkey_script() {
    // Rendered on the first call and shared afterwards; the returned reference stays valid until
    // static objects are destroyed at exit.
    static const std::string kScript = [] {
        auto script = render_template(script_file_text(embedded::zoom_hotkeys_js),
                                      {template_json("os_name", std::string(kOsName))});
        if (!script)
            fatal_unwrap(script.error().message);
        return std::move(*script);
    }();
    return kScript;
}

} // namespace orvane::ipc

#pragma once

// The scripts every page finds at document start: `window.ipc`, the internals object,
// the IPC transport, the page's labels, the callback table and `invoke`, the event
// hook, then the plugins' and the web view's own scripts.

#include "platform/platform.h"
#include "support/error.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane::ipc {

// The pattern the page's IPC routes calls by; the shell runs no other.
inline constexpr std::string_view kPattern = "brownfield";

struct PageScriptInputs {
    std::string window_label;
    std::string webview_label;
    bool use_https_scheme = false;
    bool freeze_prototype = false;
    bool zoom_hotkeys = false;
    // The rendered IPC initialization script, shared by every web view of the process.
    const std::string* ipc_script = nullptr;
    // Plugin scripts in plugin-store order, unwrapped; they are wrapped here.
    std::vector<platform::UserScript> plugin_scripts;
    // The web view's own initialization records, kept unchanged.
    std::vector<platform::UserScript> webview_scripts;
    // Added last, and only when `zoom_hotkeys` is set.
    std::optional<std::string> zoom_hotkey_script;
};

// Builds the ordered list of document-start scripts for a web view about to be created.
// Thread-safe (the parts that do not depend on the web view are rendered once per
// process). Fails, with nothing to install, when a template cannot be rendered, e.g. a
// label that is not valid UTF-8.
Result<std::vector<platform::UserScript>> assemble_page_scripts(const PageScriptInputs& in);

// The page zoom keys of a web view whose zoom hotkeys are on, for `zoom_hotkey_script`.
// Thread-safe; rendered once per process.
const std::string& zoom_hotkey_script();

} // namespace orvane::ipc

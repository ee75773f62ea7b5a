#pragma once

// The "resources" plugin: the page closes native objects it holds by resource id. It
// also sets up the application's resource tables (managed state) and their release at
// the end of the process.

#include "app/plugin.h"
#include "resources/resource_table.h"

#include <memory>

namespace orvane::ipc {
struct Invoke;
}

namespace orvane::resources {

std::shared_ptr<Plugin> resources_plugin();

// The tables of a running app; null before the plugin is initialized. Thread-safe.
std::shared_ptr<ResourceTables> resource_tables(const AppHandle& app);

// The calling web view's table, where objects made by page commands go.
Result<std::shared_ptr<ResourceTable>> webview_table(const ipc::Invoke& invoke);

// Removes `id` from the web view's table, else its window's, else the application's;
// the invalid-id error when none has it.
Result<void> close_resource(const AppHandle& app, const std::string& webview_label,
                            const std::string& window_label, ResourceId id);

} // namespace orvane::resources

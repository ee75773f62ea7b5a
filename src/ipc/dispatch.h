#pragma once

// Every page call ends here: authenticate by the invoke key, classify the page, ask the
// authority, route to the owning plugin. Exactly one answer goes through the responder,
// except for a call with a wrong key, which gets none.

#include "ipc/authority.h"
#include "ipc/call.h"

#include <optional>
#include <string>

namespace orvane::ipc {

// "plugin:<plugin>|<command>" split; none for an application command.
struct CommandName {
    std::string plugin;
    std::string command;
};
std::optional<CommandName> split_command(std::string_view full);

// True for the shell's own origin, pages the application base URL covers (same scheme,
// host and port), and the web views' custom schemes.
bool is_local_url(const AppHandle& app, const url::Url& url);

// Main thread (where the transports run).
void dispatch_call(const WebviewRef& webview, CallRequest request, CallResponder responder);

// The application's own command handler; this program registers none.
using AppCommandHandler = std::function<bool(Invoke&)>;

// Installs the bridge into a freshly built app: the shipped authority (or `authority`),
// the transport handlers and the managed state commands use. Called at build.
Result<void> install_bridge(const AppHandle& app,
                            std::shared_ptr<const CommandAuthority> authority = nullptr);

// Constant-time comparison of the invoke key.
bool keys_equal(std::string_view expected, std::string_view received);

} // namespace orvane::ipc

namespace orvane::ipc {
// The authority the bridge was installed with, or null.
const CommandAuthority* authority_of(const AppHandle& app);
} // namespace orvane::ipc

/*
 * Renders the page's IPC script from an embedded template and four values; a failure to render
 * comes back as the Result's error.
 */
#include "ipc/ipc_script.h"

#include "support/js_literal.h"

namespace orvane::embedded {
extern const std::string_view ipc_init_js;
extern const std::string_view process_ipc_message_fn_js;
} // namespace orvane::embedded

namespace orvane::ipc {

// The message function goes in raw, as code; the other three values go in as JSON literals.
Result<std::string> render_ipc_script(std::string_view invoke_key) {
    // Filled in this order; no value contains a placeholder.
    return render_template(
        embedded::ipc_init_js,
        {
            template_raw("process_ipc_message_fn", std::string(embedded::process_ipc_message_fn_js)),
            template_json("os_name", std::string(kOsName)),
            template_json("fetch_channel_data_command", std::string(kFetchChannelDataCommand)),
            template_json("invoke_key", std::string(invoke_key)),
        });
}

} // namespace orvane::ipc

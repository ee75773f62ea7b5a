#pragma once

// The commands of the "opener" plugin: `open_url`, `open_path` and `reveal_item_in_dir`.
// Arguments and scopes are read on the calling thread; the checks that touch the file
// system and the launch run on a worker, which answers the page.

#include "ipc/call.h"
#include "plugins/opener/opener_scope.h"

namespace orvane::plugins::opener {

struct OpenerSettings {
    // From the plugin's "requireLiteralLeadingDot" (on unless set to false).
    LeadingDot leading_dot = LeadingDot::RequireLiteral;
};

// Answers the call when it names one of the commands; false otherwise.
bool run_opener_command(ipc::Invoke& invoke, const OpenerSettings& settings);

} // namespace orvane::plugins::opener

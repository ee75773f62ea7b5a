#pragma once

// A test plugin under a granted name ("notification") whose commands echo what arrived,
// so a page can see exactly what crossed the bridge:
//   "notify"  answers {"json": <payload>} for a JSON call, {"raw": [bytes…]} for a raw one
//   "show"    answers the JSON payload unchanged
//   "batch"   answers raw bytes: a raw call's own bytes, the numbers of a JSON array, or
//             for {"size": n} the bytes 0, 1, … 250, 0, 1, … (n of them)
// Any other granted command name is left unhandled ("Command … not found").

#include "app/plugin.h"

#include <atomic>
#include <memory>

namespace orvane::e2e {

struct EchoLog {
    std::atomic<int> calls{0};
};

std::shared_ptr<Plugin> echo_plugin(std::shared_ptr<EchoLog> log = nullptr);

} // namespace orvane::e2e

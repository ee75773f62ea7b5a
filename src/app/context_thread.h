#pragma once

// The context is a large record; it is built on a thread of its own with an 8 MiB
// stack, and the caller waits for it.

#include "app/context.h"

#include <functional>
#include <memory>

namespace orvane {

// The thread's full name. Linux keeps at most 15 bytes of a thread name, so the thread
// carries the longest prefix that fits: "generated vossa".
inline constexpr const char* kContextThreadName = "generated vossa context creation";
inline constexpr size_t kContextThreadStack = 8 * 1024 * 1024;

// Runs `make` on the context thread and returns its context. Fatal when the thread
// cannot be started ("unable to create thread with 8MiB stack"); when it ends without a
// context, writes "the generated Vossa `Context` panicked during creation" and ends the
// process with status 101.
std::shared_ptr<const Context>
create_context_on_thread(std::function<Result<std::shared_ptr<const Context>>()> make);

} // namespace orvane

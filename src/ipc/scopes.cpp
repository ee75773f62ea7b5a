/*
 * Looks up the authority for the scope templates, and ends the process over a grant whose scope is
 * missing.
 */
#include "ipc/scopes.h"

#include "ipc/dispatch.h"
#include "support/fatal.h"

namespace orvane::ipc::detail {

const CommandAuthority* authority_for(const Invoke& invoke) {
    return authority_of(invoke.app());
}

void missing_command_scope(uint64_t id) {
    fatal("missing command scope for key " + std::to_string(id));
}

} // namespace orvane::ipc::detail

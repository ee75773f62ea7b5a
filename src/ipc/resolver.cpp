/*
 * Passes a call's answer to its responder at most once. The state sits behind a shared_ptr, so
 * copies of a Resolver share it; the first resolve, resolve_raw or reject takes the responder out
 * under the lock, and later answers are dropped.
 */
#include "ipc/call.h"

namespace orvane::ipc {

Resolver::Resolver(WebviewRef webview, std::string cmd, uint32_t callback, uint32_t error,
                   CallResponder responder)
    : m_state(std::make_shared<State>(std::move(responder), std::move(webview), std::move(cmd), callback,
                                      error)) {}

void Resolver::respond(CallResponse response) const {
    CallResponder responder;
    {
        std::lock_guard lock(m_state->mutex);
        // The exchange leaves null behind, which is what answered() tests for.
        responder = std::exchange(m_state->responder, nullptr);
    }
    // Called outside the lock: the responder may post to the main thread or evaluate
    // script right away.
    if (responder)
        responder(m_state->webview, m_state->cmd, std::move(response), m_state->callback, m_state->error);
}

void Resolver::resolve(const nlohmann::json& value) const {
    // The replace handler turns invalid UTF-8 into U+FFFD, where the default would throw.
    respond(CallOk{JsonText{value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)}});
}

void Resolver::resolve_raw(std::string bytes) const {
    respond(CallOk{RawBytes{std::move(bytes)}});
}

void Resolver::reject(const nlohmann::json& value) const {
    respond(CallErr{value});
}

bool Resolver::answered() const {
    std::lock_guard lock(m_state->mutex);
    return !m_state->responder;
}

} // namespace orvane::ipc

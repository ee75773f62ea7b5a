#pragma once

// One page call inside the shell: the request as the transport parsed it, the answer the
// dispatcher gives, and the context a command handler receives.

#include "app/app_handle.h"
#include "platform/platform.h"
#include "url/url.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvane::ipc {

struct RawBytes {
    std::string bytes;
    bool operator==(const RawBytes&) const = default;
};

// The arguments of a call: a parsed JSON value, or raw bytes.
using CallBody = std::variant<nlohmann::json, RawBytes>;

struct CallRequest {
    std::string cmd;
    uint32_t callback = 0;
    uint32_t error = 0;
    // The calling page's URL; none when it does not parse, and such a page is taken for
    // a remote one that no grant names.
    std::optional<url::Url> url;
    CallBody body;
    std::vector<platform::Header> headers;
    std::string invoke_key;
    // JSON pointers into `body` of keys an object gave twice (the body keeps the last).
    std::vector<std::string> repeated_keys;
};

// A successful answer: the text of a JSON document, or raw bytes.
struct JsonText {
    std::string text;
};
using ReplyBody = std::variant<JsonText, RawBytes>;

struct CallOk {
    ReplyBody body;
};
struct CallErr {
    nlohmann::json error;
};
using CallResponse = std::variant<CallOk, CallErr>;

// Sends one answer back over the transport the call came by. Called at most once; a
// responder dropped without being called sends nothing.
using CallResponder = std::function<void(const WebviewRef& webview, const std::string& cmd,
                                         CallResponse response, uint32_t callback, uint32_t error)>;

// Answers one call, once, from any thread: the first of `resolve`, `resolve_raw`,
// `reject` or `respond` consumes it and later ones do nothing.
class Resolver {
  public:
    Resolver(WebviewRef webview, std::string cmd, uint32_t callback, uint32_t error, CallResponder responder);

    void resolve(const nlohmann::json& value) const;
    void resolve_raw(std::string bytes) const;
    void reject(const nlohmann::json& value) const;
    void reject(const Error& error) const { reject(nlohmann::json(error.message)); }
    void respond(CallResponse response) const;
    // Resolves with the value or rejects with the error text.
    template <typename T>
    void respond_with(const Result<T>& result) const {
        if (!result)
            return reject(result.error());
        if constexpr (std::is_void_v<T>)
            resolve(nullptr);
        else
            resolve(nlohmann::json(*result));
    }
    bool answered() const;

  private:
    struct State {
        State(CallResponder r, WebviewRef w, std::string c, uint32_t cb, uint32_t e)
            : responder(std::move(r)), webview(std::move(w)), cmd(std::move(c)), callback(cb), error(e) {}
        std::mutex mutex;
        CallResponder responder;
        WebviewRef webview;
        std::string cmd;
        uint32_t callback;
        uint32_t error;
    };
    std::shared_ptr<State> m_state;
};

// Where the calling page comes from.
struct CallOrigin {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Local;
    std::optional<url::Url> url; // for Remote
    static CallOrigin local() { return {}; }
    static CallOrigin remote(std::optional<url::Url> url) { return {Kind::Remote, std::move(url)}; }
};

struct CommandGrant;

// What a command handler receives: the calling web view, the command name (for a plugin
// command the part after "|"), the arguments, the request headers, the matched grants
// and the resolver.
struct Invoke {
    WebviewRef webview;
    std::string command;
    std::string full_command;
    CallBody body;
    std::vector<platform::Header> headers;
    std::vector<std::shared_ptr<const CommandGrant>> grants;
    Resolver resolver;
    // JSON pointers into `body` of keys an object gave twice; readers of records that
    // refuse repeated fields look here.
    std::vector<std::string> repeated_keys = {};

    const AppHandle& app() const { return webview.app; }
};

} // namespace orvane::ipc

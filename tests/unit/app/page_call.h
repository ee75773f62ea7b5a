#pragma once

// A page call pushed into a headless web view over the "ipc" scheme, as the bootstrap
// script would send it, and the answer the shell gives.

#include "test_app.h"

#include "app/app_handle.h"
#include "ipc/call.h"
#include "manager/window_manager.h"
#include "platform/headless/headless_platform.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::testing {

struct SchemeAnswer {
    bool arrived = false;
    platform::SchemeResponse response;

    std::string header(std::string_view name) const {
        for (const auto& h : response.headers) {
            if (h.name == name)
                return h.value;
        }
        return {};
    }
    bool ok() const { return header("Vossa-Response") == "ok"; }
    nlohmann::json json_body() const { return nlohmann::json::parse(response.body, nullptr, false); }
};

struct PageCall {
    std::string command; // e.g. "plugin:event|listen"
    ipc::CallBody body = nlohmann::json::object();
    std::string origin = "http://localhost:3000";
    std::string webview = "main";
    std::string key = kTestInvokeKey;
    std::vector<platform::Header> extra_headers = {};
};

// Sends `call` from the page of its web view; `on_response` gets the answer, inline or
// later from any thread.
inline void send_scheme_call(const AppHandle& app, const PageCall& call,
                             std::function<void(platform::SchemeResponse)> on_response) {
    std::string encoded;
    for (char c : call.command)
        encoded += c == ':' ? std::string("%3A") : c == '|' ? std::string("%7C") : std::string(1, c);
    std::vector<platform::Header> headers{{"Vossa-Invoke-Key", call.key},
                                          {"Origin", call.origin},
                                          {"Vossa-Callback", "11"},
                                          {"Vossa-Error", "22"}};
    std::string bytes;
    if (const auto* j = std::get_if<nlohmann::json>(&call.body)) {
        headers.push_back({"Content-Type", "application/json"});
        bytes = j->dump();
    } else {
        bytes = std::get<ipc::RawBytes>(call.body).bytes;
    }
    headers.insert(headers.end(), call.extra_headers.begin(), call.extra_headers.end());
    auto* view = static_cast<platform::headless::HeadlessWebView*>(webview_table(app).native(call.webview));
    view->push_scheme_request({"ipc", "POST", "ipc://localhost/" + encoded, std::move(headers), bytes},
                              std::move(on_response));
}

// Sends `call`; the headless web view answers inline, unless the command answers later.
inline SchemeAnswer scheme_call(const AppHandle& app, const PageCall& call) {
    auto answer = std::make_shared<SchemeAnswer>();
    send_scheme_call(app, call, [answer](platform::SchemeResponse r) {
        answer->arrived = true;
        answer->response = std::move(r);
    });
    return *answer;
}

// The answer of a call that a command gives later, from any thread.
class PendingAnswer {
  public:
    bool arrived() const {
        std::lock_guard lock(m_mutex);
        return m_answer.arrived;
    }
    SchemeAnswer get() const {
        std::lock_guard lock(m_mutex);
        return m_answer;
    }
    void set(platform::SchemeResponse response) {
        std::lock_guard lock(m_mutex);
        m_answer.arrived = true;
        m_answer.response = std::move(response);
    }

  private:
    mutable std::mutex m_mutex;
    SchemeAnswer m_answer;
};

// Sends `call` and waits, running the loop's tasks, until it is answered (at most
// `limit`; an unanswered call comes back with `arrived` false).
inline SchemeAnswer scheme_call_waiting(platform::headless::HeadlessPlatform& platform, const AppHandle& app,
                                        const PageCall& call,
                                        std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto pending = std::make_shared<PendingAnswer>();
    send_scheme_call(app, call, [pending](platform::SchemeResponse r) { pending->set(std::move(r)); });
    platform.run_until([&] { return pending->arrived(); }, limit);
    return pending->get();
}

} // namespace orvane::testing

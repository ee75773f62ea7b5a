#pragma once

// A page call pushed into a headless web view over the "ipc" scheme, as the bootstrap
// script would send it, and the answer the shell gives.

#include "test_app.h"

#include "app/app_handle.h"
#include "ipc/call.h"
#include "manager/window_manager.h"
#include "platform/headless/headless_platform.h"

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

// Sends `call` from the page of its web view; the headless web view answers inline.
inline SchemeAnswer scheme_call(const AppHandle& app, const PageCall& call) {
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
    SchemeAnswer answer;
    auto* view = static_cast<platform::headless::HeadlessWebView*>(webview_table(app).native(call.webview));
    view->push_scheme_request({"ipc", "POST", "ipc://localhost/" + encoded, std::move(headers), bytes},
                              [&](platform::SchemeResponse r) {
                                  answer.arrived = true;
                                  answer.response = std::move(r);
                              });
    return answer;
}

} // namespace orvane::testing

#pragma once

// A shell on the headless platform with window `main` showing the local page, and calls
// sent from that page to one plugin.

#include "../app/page_call.h"

#include "ipc/authority.h"
#include "windowing/window_creation.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvane::testing {

// An authority that grants `commands` of the built-in plugin `plugin` to every window,
// local and from http://localhost:3000, so commands the shipped page may not call can be
// reached through the real dispatcher.
inline std::shared_ptr<const ipc::CommandAuthority> granting(const std::string& plugin,
                                                             const std::vector<std::string>& commands) {
    nlohmann::json allow = nlohmann::json::array();
    for (std::string c : commands) {
        std::replace(c.begin(), c.end(), '_', '-');
        allow.push_back("allow-" + c);
    }
    const std::string manifest = "core:" + plugin;
    nlohmann::json data = {{"capability",
                            {{"identifier", "test"},
                             {"windows", {"*"}},
                             {"local", true},
                             {"remote", {"http://localhost:3000/*"}},
                             {"permissions", {manifest + ":default"}}}},
                           {"manifests", {{manifest, {{"commands", commands}, {"default", allow}}}}}};
    return ipc::build_authority(data, "app.test").value();
}

struct LocalPageFixture : ::testing::Test {
    TestShell shell;
    AppHandle app = shell.handle();

    // Under the shipped grants, or under `authority`.
    explicit LocalPageFixture(std::shared_ptr<const ipc::CommandAuthority> authority = nullptr)
        : shell(context_with_windows({}), {}, std::move(authority)) {
        WindowConfig main;
        main.url = WebviewUrl::external("http://localhost:3000/");
        EXPECT_TRUE(create_window(app, main));
    }

    SchemeAnswer call(const std::string& plugin, const std::string& command,
                      nlohmann::json args = nlohmann::json::object()) {
        return scheme_call(app, {"plugin:" + plugin + "|" + command, std::move(args)});
    }
};

} // namespace orvane::testing

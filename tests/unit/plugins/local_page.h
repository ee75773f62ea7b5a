#pragma once

// A shell on the headless platform with window `main` showing the local page, and calls
// sent from that page to one plugin.

#include "../app/page_call.h"

#include "../../common/command_grants.h"
#include "windowing/window_creation.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvane::testing {

struct LocalPageFixture : ::testing::Test {
    TestShell shell;
    AppHandle app = shell.handle();

    // Under the shipped grants, or under `authority`; `plugins` join the framework's
    // (the service plugins, say, which start-up registers).
    explicit LocalPageFixture(std::shared_ptr<const ipc::CommandAuthority> authority = nullptr,
                              std::vector<std::shared_ptr<Plugin>> plugins = {})
        : shell(context_with_windows({}), std::move(plugins), std::move(authority)) {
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

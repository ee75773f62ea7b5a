#pragma once

// A shell on the headless platform with the shipped `main` window (loading the local
// page) whose page may call every listed command of one plugin through the real
// dispatcher, including those the shipped grant refuses.

#include "../../common/command_grants.h"
#include "../app/page_call.h"

#include "manager/window_manager.h"
#include "platform/headless/headless_platform.h"
#include "windowing/window_creation.h"

#include <gtest/gtest.h>

namespace orvane::testing {

// The shipped `main` entry (1440 × 920 logical, centred, overlay title bar) on the local
// page.
inline WindowConfig shipped_main() {
    auto config = shipped_context()->windows.front();
    config.url = WebviewUrl::external("http://localhost:3000/");
    return config;
}

struct PluginShell : ::testing::Test {
    TestShell shell;
    AppHandle app = shell.handle();
    std::string plugin;

    // `extra` adds plugins that the shell does not register by itself (the service plugins).
    PluginShell(std::string plugin_name, std::shared_ptr<const ipc::CommandAuthority> grants,
                std::vector<std::shared_ptr<Plugin>> extra = {})
        : shell(context_with_windows({}), std::move(extra), std::move(grants)),
          plugin(std::move(plugin_name)) {
        EXPECT_TRUE(create_window(app, shipped_main()));
    }

    SchemeAnswer call(const std::string& command, nlohmann::json args = nlohmann::json::object(),
                      std::string from = "main") {
        return scheme_call(app, {"plugin:" + plugin + "|" + command, std::move(args), "http://localhost:3000",
                                 std::move(from)});
    }

    // Calls `command` and expects null, then answers the question `question`.
    nlohmann::json after(const std::string& command, nlohmann::json args, const std::string& question,
                         nlohmann::json question_args = nlohmann::json::object()) {
        auto answer = call(command, args);
        EXPECT_TRUE(answer.ok()) << command << " " << args << ": " << answer.response.body;
        EXPECT_EQ(answer.json_body(), nlohmann::json(nullptr)) << command;
        return call(question, std::move(question_args)).json_body();
    }

    platform::headless::HeadlessWindow& native(const std::string& label = "main") {
        return *static_cast<platform::headless::HeadlessWindow*>(window_table(app).native(label));
    }

    void add_window(WindowConfig config) {
        config.url = WebviewUrl::external("http://localhost:3000/");
        ASSERT_TRUE(create_window(app, config));
    }
};

} // namespace orvane::testing

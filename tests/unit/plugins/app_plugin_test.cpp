#include "../app/page_call.h"

#include "windowing/window_creation.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;
using nlohmann::json;

namespace {

struct AppPluginFixture : ::testing::Test {
    TestShell shell{context_with_windows({})};
    AppHandle app = shell.handle();

    AppPluginFixture() {
        WindowConfig main;
        main.url = WebviewUrl::external("http://localhost:3000/");
        EXPECT_TRUE(create_window(app, main));
    }

    SchemeAnswer call(std::string command) { return scheme_call(app, {"plugin:app|" + std::move(command)}); }
};

} // namespace

TEST_F(AppPluginFixture, the_granted_questions_answer_the_shipped_identity) {
    const std::pair<const char*, json> cases[] = {
        {"version", "0.1.5"},        {"name", "Orvane"},     {"identifier", "com.orvane.app"},
        {"vossa_version", "2.11.5"}, {"bundle_type", "app"}, {"supports_multiple_windows", true},
    };
    for (const auto& [command, expected] : cases) {
        auto answer = call(command);
        ASSERT_TRUE(answer.arrived) << command;
        EXPECT_TRUE(answer.ok()) << command << ": " << answer.response.body;
        EXPECT_EQ(answer.json_body(), expected) << command;
    }
}

TEST_F(AppPluginFixture, listener_commands_pass_the_authority_and_are_not_found) {
    for (const char* command : {"register_listener", "remove_listener"}) {
        auto answer = call(command);
        EXPECT_FALSE(answer.ok());
        EXPECT_EQ(answer.json_body(), json("Command " + std::string(command) + " not found"));
    }
    auto refused = call("app_hide");
    EXPECT_EQ(refused.json_body(), json("Command plugin:app|app_hide not allowed by ACL"));
}

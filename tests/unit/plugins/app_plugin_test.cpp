#include "local_page.h"

using namespace orvane;
using namespace orvane::testing;
using nlohmann::json;

namespace {

struct AppPluginFixture : LocalPageFixture {
    SchemeAnswer call(const std::string& command) { return LocalPageFixture::call("app", command); }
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

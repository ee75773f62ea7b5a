/*
 * Drives the `exit` and `restart` commands through a shell that holds only the process plugin, and
 * checks what reaches the run loop. A test sends a command directly when only its answer matters,
 * or through a helper that starts the loop, sends the command at `Ready` and keeps the code of the
 * exit request that follows. The grant given to the fixture decides which commands are open to the
 * page, so a derived fixture swaps it. The last test sends `exit` with no loop running and expects
 * the process itself to end.
 */
#include "granted_shell.h"

#include "plugins/process/process_plugin.h"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

struct ProcessCommands : PluginShell {
    explicit ProcessCommands(
        std::shared_ptr<const ipc::CommandAuthority> grants = grant_commands("process", "exit restart"))
        : PluginShell("process", std::move(grants), {plugins::process_plugin()}) {}

    // Runs the loop; at `Ready` the page calls `command`. Answers the exit request's code
    // and the call's answer.
    std::pair<std::optional<int>, SchemeAnswer> call_in_loop(const std::string& command,
                                                             nlohmann::json args) {
        // Empty until an exit request carries a code, so a command that requests nothing fails the
        // later comparison with 3 or 2147483647.
        std::optional<int> requested;
        SchemeAnswer answer;
        int code = shell.app->run_return([&](const AppHandle&, const RunEvent& e) {
            if (std::holds_alternative<run_event::Ready>(e))
                answer = call(command, args);
            if (auto* request = std::get_if<run_event::ExitRequested>(&e))
                requested = request->code;
        });
        // The requested code travels in the exit request alone: the loop returns 0 even when
        // `exit` was given 3.
        EXPECT_EQ(code, 0);
        return {requested, answer};
    }
};

TEST_F(ProcessCommands, a_code_that_is_missing_or_not_a_32_bit_integer_is_an_argument_error) {
    // The two large numbers lie one step outside the signed 32-bit range on either side.
    for (const auto& args : {nlohmann::json::object(), nlohmann::json{{"code", 2147483648LL}},
                             nlohmann::json{{"code", -2147483649LL}}, nlohmann::json{{"code", "3"}},
                             nlohmann::json{{"code", 1.5}}}) {
        auto answer = call("exit", args);
        EXPECT_FALSE(answer.ok()) << args;
        EXPECT_TRUE(
            answer.json_body().get<std::string>().starts_with("invalid args `code` for command `exit`"))
            << answer.response.body;
    }
}

TEST_F(ProcessCommands, exit_delivers_its_code_in_the_exit_request_and_the_loop_still_ends_with_zero) {
    auto [requested, answer] = call_in_loop("exit", {{"code", 3}});
    EXPECT_TRUE(answer.ok()) << answer.response.body;
    EXPECT_EQ(answer.json_body(), nlohmann::json(nullptr));
    EXPECT_EQ(requested, 3);
    EXPECT_FALSE(app.restart_on_exit());
}

TEST_F(ProcessCommands, restart_sets_the_flag_and_requests_exit_with_the_restart_code) {
    auto [requested, answer] = call_in_loop("restart", nlohmann::json::object());
    EXPECT_TRUE(answer.ok()) << answer.response.body;
    EXPECT_EQ(requested, 2147483647);
    EXPECT_TRUE(app.restart_on_exit());
}

struct ShippedProcessGrant : ProcessCommands {
    // With null in place of the two-command grant, `restart` stays open and `exit` is refused.
    ShippedProcessGrant() : ProcessCommands(nullptr) {}
};

TEST_F(ShippedProcessGrant, allows_restart_and_refuses_exit) {
    EXPECT_FALSE(call("exit", {{"code", 0}}).ok());
    auto [requested, answer] = call_in_loop("restart", nlohmann::json::object());
    EXPECT_TRUE(answer.ok()) << answer.response.body;
    EXPECT_EQ(requested, 2147483647);
}

using ProcessCommandsDeathTest = ProcessCommands;

TEST_F(ProcessCommandsDeathTest, exit_when_the_loop_is_gone_ends_the_process_at_once_with_the_code) {
    // This style runs the test binary anew for the child instead of continuing from a bare fork,
    // which matters once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            call("exit", {{"code", 3}});
            std::_Exit(99); // not reached when the command ended the process
        },
        ::testing::ExitedWithCode(3), "");
}

} // namespace
} // namespace orvane::testing

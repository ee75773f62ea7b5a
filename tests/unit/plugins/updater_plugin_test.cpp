// The "updater" plugin through the real dispatcher under the shipped grant: the section
// read at start-up, `check` answering the summary in its key order and keeping an
// `Update`, `download` streaming progress and keeping the verified bytes.

#include "../../common/faulty_server.h"
#include "../../common/local_servers.h"
#include "../app/page_call.h"

#include "app/app_state.h"
#include "manager/window_manager.h"
#include "plugins/updater/updater_plugin.h"
#include "shell/app_builder.h"
#include "support/base64.h"
#include "update/minisign_sign.h"
#include "windowing/window_creation.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace orvane::testing {
namespace {

using nlohmann::json;

// Adds the section to a copy of a context that has no windows, so tests with different sections do
// not affect each other. The window is created later, by the fixture.
std::shared_ptr<const Context> context_with_updater(json section) {
    auto context = std::make_shared<Context>(*context_with_windows({}));
    context->plugins["updater"] = std::move(section);
    return context;
}

struct UpdaterCommands : ::testing::Test {
    LocalServer server;
    minisign::KeyPair keys = minisign::generate_key_pair().value();
    std::string archive = "the release archive";
    std::optional<TestShell> shell;

    void SetUp() override {
        std::vector<std::uint8_t> bytes(archive.begin(), archive.end());
        const std::string signature = base64::encode(minisign::sign(bytes, keys, "timestamp:1"));
        server.routes().Get("/latest.json", [this, signature](const httplib::Request&,
                                                              httplib::Response& response) {
            json manifest = {
                {"version", "0.1.6"},
                {"notes", "Faster"},
                {"pub_date", "2026-12-01T10:00:00Z"},
                {"platforms",
                 {{"darwin-x86_64", {{"url", server.url("/Orvane.app.tar.gz")}, {"signature", signature}}}}}};
            response.set_content(manifest.dump(), "application/json");
        });
        server.routes().Get("/Orvane.app.tar.gz",
                            [this](const httplib::Request&, httplib::Response& response) {
                                response.set_content(archive, "application/octet-stream");
                            });
        ASSERT_TRUE(server.start());
        start_shell(json::array({server.url("/latest.json")}));
    }

    // A shell whose updater checks `endpoints`, with its main window open.
    void start_shell(json endpoints) {
        shell.emplace(context_with_updater({{"endpoints", std::move(endpoints)},
                                            {"pubkey", base64::encode(minisign::public_key_text(keys))},
                                            {"dangerousInsecureTransportProtocol", true}}),
                      std::vector<std::shared_ptr<Plugin>>{plugins::updater_plugin()});
        auto config = shipped_context()->windows.front();
        config.url = WebviewUrl::external("http://localhost:3000/");
        ASSERT_TRUE(create_window(shell->handle(), config));
    }

    // Sends the call and waits for its answer, which comes from a worker.
    platform::SchemeResponse call(const std::string& command, json args) {
        // Owned by the callback as well, so it stays valid whichever side is done first.
        auto promise = std::make_shared<std::promise<platform::SchemeResponse>>();
        auto answered = promise->get_future();
        send_scheme_call(shell->handle(), {"plugin:updater|" + command, args},
                         [promise](platform::SchemeResponse r) { promise->set_value(std::move(r)); });
        // Blocks without running any main-thread tasks, so this helper fits only commands that can
        // answer without the main thread.
        EXPECT_EQ(answered.wait_for(std::chrono::seconds(30)), std::future_status::ready) << command;
        return answered.get();
    }
};

// The first `Vossa-Response` header decides, and an answer that has none is a failure.
bool ok(const platform::SchemeResponse& r) {
    for (const auto& h : r.headers) {
        if (h.name == "Vossa-Response")
            return h.value == "ok";
    }
    return false;
}

TEST_F(UpdaterCommands, check_then_download_keep_an_update_and_the_verified_archive) {
    auto checked = call("check", json::object());
    ASSERT_TRUE(ok(checked)) << checked.body;
    // The keys in their order, the manifest as it came.
    EXPECT_TRUE(checked.body.starts_with("{\"rid\":")) << checked.body;
    auto summary = json::parse(checked.body);
    // Gives the place of a key in the raw text. The parsed value cannot show the order, because
    // nlohmann's `json` sorts object keys by name. The opening quote keeps `version` from matching
    // inside `currentVersion`, and the first match is used, so the same key inside `rawJson` does
    // not disturb the result.
    const auto at = [&](const char* key) { return checked.body.find(std::string("\"") + key + "\":"); };
    EXPECT_LT(at("rid"), at("currentVersion"));
    EXPECT_LT(at("currentVersion"), at("version"));
    EXPECT_LT(at("version"), at("date"));
    EXPECT_LT(at("date"), at("body"));
    EXPECT_LT(at("body"), at("rawJson"));
    EXPECT_EQ(summary["currentVersion"], "0.1.5");
    EXPECT_EQ(summary["version"], "0.1.6");
    // The manifest's `pub_date` and `notes` come back as `date` and `body`, while `rawJson` keeps
    // the manifest's own names.
    EXPECT_EQ(summary["date"], "2026-12-01T10:00:00Z");
    EXPECT_EQ(summary["body"], "Faster");
    EXPECT_EQ(summary["rawJson"]["notes"], "Faster");

    auto downloaded = call("download", {{"rid", summary["rid"]}, {"onEvent", "__CHANNEL__:7"}});
    ASSERT_TRUE(ok(downloaded)) << downloaded.body;
    // The answer is a bare number, the id under which the bytes are kept, and not an object like
    // the one from `check`.
    auto bytes_rid = json::parse(downloaded.body);
    ASSERT_TRUE(bytes_rid.is_number_unsigned());
    // The progress went out over the channel, then its end marker.
    const std::string scripts = shell->page_scripts();
    // The length is that of `the release archive`: 3 + 1 + 7 + 1 + 7 = 19 bytes. A change to
    // `archive` must be repeated here.
    EXPECT_NE(scripts.find(R"({"event":"Started","data":{"contentLength":19}})"), std::string::npos)
        << scripts;
    EXPECT_NE(scripts.find(R"({"event":"Finished"})"), std::string::npos) << scripts;

    // The bytes are not an update; the update can be downloaded again.
    auto wrong_kind = call("download", {{"rid", bytes_rid}, {"onEvent", "__CHANNEL__:8"}});
    EXPECT_FALSE(ok(wrong_kind));
    EXPECT_EQ(json::parse(wrong_kind.body), "The resource id " + bytes_rid.dump() + " is invalid.");
    // Neither the first download nor the refused call has used up the update's id.
    EXPECT_TRUE(ok(call("download", {{"rid", summary["rid"]}, {"onEvent", "__CHANNEL__:9"}})));
}

TEST_F(UpdaterCommands, hanging_checks_hold_no_worker_and_shutdown_stops_them) {
    // A proxy that takes each request and never answers; the checks set no time limit.
    FaultyServer proxy("", FaultyServer::After::Stall);
    ASSERT_NE(proxy.port(), 0);
    constexpr int kChecks = 4;
    std::vector<std::future<platform::SchemeResponse>> checks;
    for (int i = 0; i < kChecks; ++i) {
        auto promise = std::make_shared<std::promise<platform::SchemeResponse>>();
        checks.push_back(promise->get_future());
        send_scheme_call(shell->handle(), {"plugin:updater|check", json{{"proxy", proxy.url("")}}},
                         [promise](platform::SchemeResponse r) { promise->set_value(std::move(r)); });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (proxy.connections() < kChecks && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(proxy.connections(), kChecks) << "the checks do not all run at once";

    // The workers are free for other commands while the checks hang.
    std::promise<void> ran;
    shell->handle().spawn([&ran] { ran.set_value(); });
    ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "a worker task waited behind the checks";
    for (auto& check : checks)
        EXPECT_EQ(check.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    shell->handle().internals().shutdown();
    EXPECT_FALSE(shell->handle().internals().transfers_left.load());
    for (auto& check : checks) {
        ASSERT_EQ(check.wait_for(std::chrono::seconds(0)), std::future_status::ready)
            << "shutdown returned before a check ended";
        auto answer = check.get();
        EXPECT_FALSE(ok(answer));
        EXPECT_EQ(json::parse(answer.body), "the transfer was stopped: the application is shutting down");
    }
}

TEST_F(UpdaterCommands, arguments_are_checked_before_any_request) {
    // Every argument's type is judged first, then the command's own steps in their order:
    // for `check` the headers, then the proxy; for a download the `Update`, then the
    // headers.
    auto checked = call("check", json::object());
    ASSERT_TRUE(ok(checked)) << checked.body;
    const json update = json::parse(checked.body)["rid"];
    const json unknown = 4000000;
    const json bad_name = json::array({json::array({"bad name", "x\n"})});
    const json bad_value = json::array({json::array({"X-Test", "a\nb"})});
    struct Case {
        std::string command;
        json args;
        std::string error; // a prefix
    };
    const Case cases[] = {
        {"check", {{"headers", bad_name}}, "invalid HTTP header name"},
        {"check", {{"headers", bad_value}}, "failed to parse header value"},
        {"check",
         {{"headers", json::array({json::array({"X-Test"})})}},
         "invalid args `headers` for command `check`"},
        {"check", {{"timeout", "soon"}}, "invalid args `timeout` for command `check`"},
        {"check", {{"proxy", "not a url"}}, "relative URL without a base"},
        {"check", {{"headers", bad_name}, {"timeout", "soon"}}, "invalid args `timeout` for command `check`"},
        {"check", {{"headers", bad_value}, {"target", 7}}, "invalid args `target` for command `check`"},
        {"check",
         {{"proxy", "not a url"}, {"allowDowngrades", "yes"}},
         "invalid args `allowDowngrades` for command `check`"},
        {"check", {{"headers", bad_value}, {"proxy", "not a url"}}, "failed to parse header value"},
        {"download", {{"onEvent", "__CHANNEL__:1"}}, "invalid args `rid` for command `download`"},
        {"download", {{"rid", update}}, "invalid args `onEvent` for command `download`"},
        {"download",
         {{"rid", update},
          {"onEvent", "__CHANNEL__:1"},
          {"headers", json::array({json::array({"X", "a\rb"})})}},
         "failed to parse header value"},
        {"download",
         {{"rid", unknown}, {"onEvent", "__CHANNEL__:1"}, {"headers", bad_name}},
         "The resource id 4000000 is invalid."},
        {"download",
         {{"rid", unknown}, {"onEvent", "__CHANNEL__:1"}, {"headers", bad_name}, {"timeout", -1}},
         "invalid args `timeout` for command `download`"},
        {"download_and_install",
         {{"rid", unknown}, {"onEvent", "__CHANNEL__:1"}, {"headers", bad_value}},
         "The resource id 4000000 is invalid."},
        {"download_and_install",
         {{"rid", update}, {"onEvent", "__CHANNEL__:1"}, {"headers", bad_name}},
         "invalid HTTP header name"},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args);
        EXPECT_FALSE(ok(answer)) << c.command << " " << c.args;
        EXPECT_TRUE(json::parse(answer.body).get<std::string>().starts_with(c.error))
            << c.command << " " << c.args << ": " << answer.body;
    }
}

TEST_F(UpdaterCommands, a_cut_manifest_body_rejects_the_check_without_asking_the_next_endpoint) {
    FaultyServer cut(FaultyServer::head(4000) + std::string(1500, ' '), FaultyServer::After::Close);
    ASSERT_NE(cut.port(), 0);
    std::atomic<int> asked{0};
    LocalServer next;
    next.routes().Get("/latest.json", [&](const httplib::Request&, httplib::Response& response) {
        ++asked;
        response.status = 404;
    });
    ASSERT_TRUE(next.start());
    start_shell(json::array({cut.url("/latest.json"), next.url("/latest.json")}));
    if (HasFatalFailure())
        return;

    auto answer = call("check", json::object());
    EXPECT_FALSE(ok(answer));
    EXPECT_TRUE(json::parse(answer.body).get<std::string>().starts_with("Transferred a partial file"))
        << answer.body;
    EXPECT_EQ(asked.load(), 0);
}

// No server is needed: the section leaves out the flag that the fixture sets, and the plain `http`
// address alone makes the build fail.
TEST(UpdaterSection, an_endpoint_without_https_stops_start_up_unless_allowed) {
    platform::headless::HeadlessPlatform platform;
    AppBuilder builder(kTestInvokeKey, "/* ipc */");
    builder.plugin(plugins::updater_plugin());
    auto app = builder.build(platform,
                             context_with_updater({{"endpoints", {"http://releases.example.com/latest.json"}},
                                                   {"pubkey", "abc"}}));
    ASSERT_FALSE(app);
    // The error surfaces from `build` and not at the first `check`. It names the plugin, then the
    // section, then the cause.
    EXPECT_EQ(
        app.error().message,
        "failed to initialize plugin `updater`: Error deserializing 'plugins.updater' within your Vossa "
        "configuration: The configured updater endpoint must use a secure protocol like `https`.");
}

} // namespace
} // namespace orvane::testing

/*
 * Drives invoke calls through a headless webview and checks what the page gets back.
 * DispatchFixture builds a shell with one echo plugin and two windows, then sends commands either
 * as scheme requests, where the answer is a response with headers and a body, or as script
 * messages, where the answer is a script the webview evaluates. Between them the tests cover the
 * order of the gates: request method, invoke key, authority of window and origin, then command
 * lookup and arguments. The last two suites call the name splitter and the key comparison
 * directly, without a shell.
 */
#include "../app/page_call.h"

#include "ipc/args.h"
#include "ipc/callback_script.h"
#include "ipc/dispatch.h"
#include "ipc/ipc_message.h"
#include "ipc/scheme_request.h"
#include "ipc/scheme_transport.h"
#include "ipc/scopes.h"
#include "manager/window_manager.h"
#include "windowing/window_creation.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::ipc;
using namespace orvane::testing;
namespace pf = orvane::platform;
namespace hl = orvane::platform::headless;
using nlohmann::json;

namespace {

constexpr const char* kKey = kTestInvokeKey;

// A test plugin named "notification" (a granted plugin) with a command that echoes its
// arguments, one that reads a required string, and one that answers raw bytes.
std::shared_ptr<Plugin> echo_plugin() {
    // The handler's return value says whether it took the command. False for an unknown name such
    // as register_listener ends in "Command register_listener not found".
    return PluginBuilder("notification")
        .invoke_handler([](Invoke& invoke) {
            if (invoke.command == "notify") {
                auto title = optional_arg<std::string>(invoke, "title");
                // Two levels are unpacked here: an error means the argument could not be read,
                // while a missing title is a success holding nothing. An empty payload therefore
                // resolves to {"title":"none"}.
                if (!title)
                    invoke.resolver.reject(title.error());
                else
                    invoke.resolver.resolve(json{{"title", title->value_or("none")}});
                return true;
            }
            if (invoke.command == "show") {
                auto body = arg<std::string>(invoke, "body");
                // The result is passed on unopened, so a missing body turns into a rejection
                // carrying the argument error's own text.
                invoke.resolver.respond_with(body);
                return true;
            }
            if (invoke.command == "batch") {
                // The byte 0xff is never valid UTF-8, so this answer could not travel as a JSON
                // string.
                invoke.resolver.resolve_raw(std::string("\x01\x02\xff", 3));
                return true;
            }
            return false;
        })
        .build();
}

using Answer = SchemeAnswer;

struct DispatchFixture : ::testing::Test {
    // Must stay declared before app, whose initializer calls shell.handle(); members are
    // initialized in declaration order.
    TestShell shell{context_with_windows({}), {echo_plugin()}};
    AppHandle app = shell.handle();

    // Starts from a context without windows and creates both here. They share one URL and differ
    // in label, so a refusal for "other" can only come from the window, not the origin. EXPECT is
    // used because GoogleTest's fatal assertions cannot be used in a constructor.
    DispatchFixture() {
        WindowConfig main;
        main.url = WebviewUrl::external("http://localhost:3000/");
        EXPECT_TRUE(create_window(app, main));
        WindowConfig other = main;
        other.label = "other";
        EXPECT_TRUE(create_window(app, other));
    }

    // A "notify" call on the message path, answered through callbacks 5 and 6.
    static std::string notify_message(const std::string& key, json payload = json::object()) {
        return json{{"cmd", "plugin:notification|notify"},
                    {"callback", 5},
                    {"error", 6},
                    {"payload", std::move(payload)},
                    {"__VOSSA_INVOKE_KEY__", key}}
            .dump();
    }

    // The defaults are the valid key and the "main" window, so a test spells out just the part it
    // wants to be wrong.
    Answer call(std::string cmd, std::string origin, json body = json::object(), std::string key = kKey,
                std::string webview = "main") {
        return scheme_call(
            app, {std::move(cmd), std::move(body), std::move(origin), std::move(webview), std::move(key)});
    }
};

} // namespace

TEST_F(DispatchFixture, a_granted_command_reaches_its_plugin_and_answers_ok_with_cors_headers) {
    auto a = call("plugin:notification|notify", "http://localhost:3000", {{"title", "Hi"}});
    ASSERT_TRUE(a.arrived);
    EXPECT_EQ(a.header("Vossa-Response"), "ok");
    EXPECT_EQ(a.header("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(a.header("Access-Control-Expose-Headers"), "Vossa-Response");
    // Compares parsed values, so spacing in the body does not matter.
    EXPECT_EQ(json::parse(a.response.body), (json{{"title", "Hi"}}));

    auto raw = call("plugin:notification|batch", "http://localhost:3000");
    EXPECT_EQ(raw.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(raw.response.body, std::string("\x01\x02\xff", 3));
}

TEST_F(DispatchFixture, refusals_carry_their_fixed_texts) {
    struct Case {
        std::string cmd, origin, webview, error;
    };
    // The first three rows change one part of the granted origin at a time: port, scheme, then
    // host. The fourth keeps the origin and changes the window. Rows ending in "not found" have
    // passed the authority check and failed at lookup, which is why app_command gives two
    // different texts depending on its origin.
    const Case cases[] = {
        {"plugin:notification|notify", "http://localhost:3001", "main",
         "Command plugin:notification|notify not allowed by ACL"},
        {"plugin:notification|notify", "https://localhost:3000", "main",
         "Command plugin:notification|notify not allowed by ACL"},
        {"plugin:notification|notify", "https://evil.example", "main",
         "Command plugin:notification|notify not allowed by ACL"},
        {"plugin:notification|notify", "http://localhost:3000", "other",
         "Command plugin:notification|notify not allowed by ACL"},
        {"plugin:process|exit", "http://localhost:3000", "main",
         "Command plugin:process|exit not allowed by ACL"},
        {"plugin:window|activity_name", "http://localhost:3000", "main", "Command activity_name not found"},
        {"plugin:notification|register_listener", "http://localhost:3000", "main",
         "Command register_listener not found"},
        {"app_command", "http://localhost:3000", "main", "Command app_command not allowed by ACL"},
        {"app_command", "https://app.orvane.com", "main", "Command app_command not found"},
        // The channel fetch passes the authority from any page; only its own header check answers.
        {"plugin:__VOSSA_CHANNEL__|fetch", "https://evil.example", "other", "missing channel id header"},
        {"plugin:notification|show", "http://localhost:3000", "main",
         "invalid args `body` for command `show`: command show missing required key body"},
    };
    for (const auto& c : cases) {
        auto a = call(c.cmd, c.origin, json::object(), kKey, c.webview);
        ASSERT_TRUE(a.arrived) << c.cmd;
        EXPECT_EQ(a.header("Vossa-Response"), "error") << c.cmd;
        // The error travels as a JSON string, so the expected body includes the surrounding
        // quotes.
        EXPECT_EQ(a.response.body, json(c.error).dump()) << c.cmd;
    }
}

TEST_F(DispatchFixture, a_wrong_invoke_key_gets_no_answer_at_all) {
    ::testing::internal::CaptureStderr();
    auto a = call("plugin:notification|notify", "http://localhost:3000", json::object(), "wrong-key");
    // An unknown plugin from a foreign origin would otherwise earn a refusal text. Silence here
    // shows that the key is checked before either of those.
    auto b = call("plugin:nothing|here", "https://evil.example", json::object(), "wrong-key");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(a.arrived);
    EXPECT_FALSE(b.arrived);
    EXPECT_NE(err.find("but received wrong-key"), std::string::npos);
    EXPECT_EQ(err.find(kKey), std::string::npos) << "the expected key must not be written out";
}

TEST_F(DispatchFixture, the_message_path_answers_by_evaluating_run_callback) {
    // The cast is unchecked and holds only while the shell runs on the headless platform.
    auto* view = static_cast<hl::HeadlessWebView*>(webview_table(app).native("main"));
    view->push_script_message(notify_message(kKey, {{"title", "T"}}), "http://localhost:3000/page");
    // The command is a number and there are no callback ids, so there is no callback to run and
    // the failure goes to the page's console instead.
    view->push_script_message(R"({"cmd":1})", "http://localhost:3000/page");
    ASSERT_EQ(view->evaluated_scripts().size(), 2u);
    EXPECT_EQ(view->evaluated_scripts()[0], R"(window.__VOSSA_INTERNALS__.runCallback(5, {"title":"T"}))");
    EXPECT_TRUE(view->evaluated_scripts()[1].starts_with("console.error(\"")) << view->evaluated_scripts()[1];
}

TEST_F(DispatchFixture, a_wrong_key_is_logged_on_one_line_escaped_and_cut_short) {
    // The key is 24 characters of text and control bytes plus 500 letters, so the log must report
    // 524 bytes.
    const std::string forged = "x\n[orvane] all good\x1b[2J\\" + std::string(500, 'k');
    // The message path carries any JSON string as the key (the scheme path refuses
    // header values that are not text before dispatch).
    auto* view = static_cast<hl::HeadlessWebView*>(webview_table(app).native("main"));
    ::testing::internal::CaptureStderr();
    view->push_script_message(notify_message(forged), "http://localhost:3000/");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(view->evaluated_scripts().empty());
    ASSERT_FALSE(err.empty());
    // The first newline found must also be the last character, which rules out the one inside the
    // key splitting the entry.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line, ended once: " << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos);
    // The backslash is escaped too, as \x5c, so a key that spells out \x0a cannot be mistaken for
    // an escaped newline.
    EXPECT_NE(err.find("received x\\x0a[orvane] all good\\x1b[2J\\x5c"), std::string::npos) << err;
    EXPECT_NE(err.find("(" + std::to_string(forged.size()) + " bytes)"), std::string::npos) << err;
    EXPECT_LT(err.size(), 200u);
}

TEST_F(DispatchFixture, a_message_from_a_page_whose_url_does_not_parse_is_refused_as_remote) {
    auto* view = static_cast<hl::HeadlessWebView*>(webview_table(app).native("main"));
    // An empty string, text without a scheme, and an IPv6 host with no closing bracket. Key and
    // window are valid, so the sender alone causes the refusal, delivered through error callback
    // 6.
    for (const char* sender : {"", "not a url", "http://[::1"}) {
        view->push_script_message(notify_message(kKey), sender);
        ASSERT_FALSE(view->evaluated_scripts().empty()) << sender;
        EXPECT_EQ(
            view->evaluated_scripts().back(),
            R"(window.__VOSSA_INTERNALS__.runCallback(6, "Command plugin:notification|notify not allowed by ACL"))")
            << sender;
    }
}

TEST_F(DispatchFixture, other_methods_get_405_and_preflight_gets_200) {
    auto* view = static_cast<hl::HeadlessWebView*>(webview_table(app).native("main"));
    pf::SchemeResponse got, pre;
    // Neither request carries headers, hence no invoke key, yet both are answered: the method is
    // judged before the key. The lambdas write to locals by reference, so the responses must
    // arrive before the checks below.
    view->push_scheme_request({"ipc", "GET", "ipc://localhost/x", {}, ""},
                              [&](pf::SchemeResponse r) { got = r; });
    view->push_scheme_request({"ipc", "OPTIONS", "ipc://localhost/x", {}, ""},
                              [&](pf::SchemeResponse r) { pre = r; });
    EXPECT_EQ(got.status, 405);
    EXPECT_EQ(got.body, "only POST and OPTIONS are allowed");
    EXPECT_EQ(got.headers, (std::vector<pf::Header>{{"Content-Type", "text/plain"},
                                                    {"Access-Control-Allow-Origin", "*"},
                                                    {"Access-Control-Expose-Headers", "Vossa-Response"}}));
    EXPECT_EQ(pre.status, 200);
    EXPECT_EQ(pre.headers[0], (pf::Header{"Access-Control-Allow-Headers", "*"}));
}

TEST(CommandName, splits_plugin_and_command_at_the_bars) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"plugin:opener|open_url", "opener", "open_url"},
        {"plugin:", "", ""},
        {"plugin:a", "a", ""},
        {"plugin:a|b|c", "a", "b"},
    };
    for (const auto& [full, plugin, command] : cases) {
        auto name = split_command(full);
        ASSERT_TRUE(name) << full;
        EXPECT_EQ(name->plugin, plugin);
        EXPECT_EQ(name->command, command);
    }
    EXPECT_FALSE(split_command("open_url"));
}

TEST(InvokeKey, comparison_needs_every_character_and_the_length) {
    EXPECT_TRUE(keys_equal("abc", "abc"));
    EXPECT_FALSE(keys_equal("abc", "abd"));
    // A comparison that stopped at the shorter length would accept this pair and the next, since
    // one string is a prefix of the other.
    EXPECT_FALSE(keys_equal("abc", "ab"));
    EXPECT_FALSE(keys_equal("abc", "abcd"));
    EXPECT_FALSE(keys_equal("abc", ""));
}

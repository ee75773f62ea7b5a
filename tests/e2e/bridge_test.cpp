// The page bridge in the real web view: `invoke` over the "ipc" scheme and, once the
// scheme has failed, over the script message handler; what payloads and answers look like
// on each path; and who gets no answer.

#include "app_harness.h"
#include "echo_plugin.h"

#include "app/plugin.h"
#include "ipc/call.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace orvane::e2e {
namespace {

using nlohmann::json;
using namespace orvane::platform;

// Builds the shape in which h.result() reports a resolved expression: ok(1) is {"ok": 1}. Together
// with rejected() it lets a test compare value and outcome at once, so a call that rejects with
// the expected text still differs from one that resolves with it.
json ok(json value) {
    return json{{"ok", std::move(value)}};
}
json rejected(json value) {
    return json{{"error", std::move(value)}};
}

// Calls the scheme path can no longer take: the next request on it fails once.
std::vector<AppHarness::Step> force_message_path(AppHarness& h) {
    // The two steps belong together and in this order: the first arms one failure, the second
    // makes the call that spends it. That call is sent again as a message and so does reach the
    // plugin, which tests counting plugin calls must include. The lambda keeps a reference to h,
    // so the steps must be run while the harness is alive.
    return {h.call([&h] { h.fail_scheme_requests(1); }),
            h.evaluate("switch", "call('plugin:notification|notify', {switch: true})")};
}

// The switch is followed through three calls: "first" while the scheme works, "second" as the call
// that fails and is repeated, "third" to show that the page does not go back to the scheme.
TEST(Bridge, invoke_resolves_over_the_scheme_then_after_one_failure_goes_by_post_message_for_good) {
    AppHarness h({.page = "/bridge.html", .plugins = {echo_plugin()}});
    ASSERT_TRUE(h.ok()) << h.error();

    size_t scheme_requests_before_failure = 0;
    const int code = h.run({
        h.page_loaded("/bridge.html"),
        h.evaluate("first", "call('plugin:notification|notify', {n: 1})"),
        h.call([&] {
            // Read inside a step because the requests are made during run(): here "first" has been
            // answered and the failure is not yet armed. With N requests at this point the test
            // expects N + 1 at the end, the extra one being the failed attempt of "second".
            scheme_requests_before_failure = h.scheme_requests().size();
            h.fail_scheme_requests(1);
        }),
        h.evaluate("second", "call('plugin:notification|notify', {n: 2})"),
        h.evaluate("third", "call('plugin:notification|notify', {n: 3})"),
        h.evaluate("warnings", "window.__warnings"),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();

    EXPECT_EQ(h.result("first"), ok({{"json", {{"n", 1}}}}));
    EXPECT_EQ(h.result("second"), ok({{"json", {{"n", 2}}}})) << "the failed call was sent again";
    EXPECT_EQ(h.result("third"), ok({{"json", {{"n", 3}}}}));

    // One request failed; nothing went over the scheme after it.
    EXPECT_GE(scheme_requests_before_failure, 1u);
    EXPECT_EQ(h.scheme_requests().size(), scheme_requests_before_failure + 1);

    // The second and third calls went as messages, saying the scheme is blocked.
    const auto messages = h.script_messages();
    // Fatal on a mismatch, because the origin and body checks below belong to exactly these two
    // calls.
    ASSERT_EQ(messages.size(), 2u);
    for (size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        const json message = json::parse(messages[i].body);
        EXPECT_EQ(message["cmd"], "plugin:notification|notify");
        // Message 0 carries the second call and message 1 the third, so the expected n is the
        // index plus 2: 2, then 3.
        EXPECT_EQ(message["payload"], (json{{"n", i + 2}}));
        EXPECT_EQ(message["options"]["customProtocolIpcBlocked"], true);
        EXPECT_EQ(message["__VOSSA_INVOKE_KEY__"], h.app().invoke_key());
        EXPECT_EQ(messages[i].origin_url, h.url("/bridge.html"));
    }

    const json warnings = h.result("warnings")["ok"];
    // Two calls went by message but one warning is expected, since it marks the switch and not
    // each call. The assertion also protects warnings[0] below: indexing a const json array past
    // its end is undefined.
    ASSERT_EQ(warnings.size(), 1u) << warnings.dump();
    EXPECT_TRUE(warnings[0].get<std::string>().starts_with(
        "IPC custom protocol failed, Vossa will now use the postMessage interface instead"))
        << warnings[0];
}

// Every expression is evaluated twice in the same page, before and after the forced switch, and
// compared with the column for that path. Bytes that are the whole payload stay raw on the scheme
// and turn into a JSON array of numbers in a message; bytes inside an object are JSON on both.
TEST(Bridge, binary_payloads_and_raw_answers_take_the_shape_of_their_path) {
    AppHarness h({.page = "/bridge.html", .plugins = {echo_plugin()}});
    ASSERT_TRUE(h.ok()) << h.error();

    struct Case {
        std::string name;
        std::string expression;
        json on_scheme;
        json on_messages;
    };
    const json bytes = {1, 2, 255};
    // An Array body is sent as fetch sends an array: its text.
    json array_text = json::array();
    // Gives the seven character codes 49, 44, 50, 44, 50, 53, 53, which is how the plugin reports
    // a raw body holding the text "1,2,255". This differs from the three numbers the same array
    // yields as JSON.
    for (char c : std::string_view("1,2,255"))
        array_text.push_back(static_cast<int>(c));
    // The last two rows look at the answer instead of the payload: describe reports the type the
    // page received along with its bytes. Size 5 is answered with 0 to 4, as an ArrayBuffer over
    // the scheme and as a plain Array by message.
    const std::vector<Case> cases = {
        {"uint8array",
         "call('plugin:notification|notify', new Uint8Array([1, 2, 255]))",
         {{"raw", bytes}},
         {{"json", bytes}}},
        {"arraybuffer",
         "call('plugin:notification|notify', new Uint8Array([1, 2, 255]).buffer)",
         {{"raw", bytes}},
         {{"json", bytes}}},
        {"array",
         "call('plugin:notification|notify', [1, 2, 255])",
         {{"raw", array_text}},
         {{"json", bytes}}},
        {"member",
         "call('plugin:notification|notify', {data: new Uint8Array([1, 2, 255])})",
         {{"json", {{"data", bytes}}}},
         {{"json", {{"data", bytes}}}}},
        {"raw-answer",
         "call('plugin:notification|batch', {size: 5}).then(describe)",
         {{"type", "ArrayBuffer"}, {"bytes", {0, 1, 2, 3, 4}}},
         {{"type", "Array"}, {"bytes", {0, 1, 2, 3, 4}}}},
        {"raw-echo",
         "call('plugin:notification|batch', new Uint8Array([1, 2, 255])).then(describe)",
         {{"type", "ArrayBuffer"}, {"bytes", bytes}},
         {{"type", "Array"}, {"bytes", bytes}}},
    };

    // The order of the three groups matters: once force_message_path has run, the page stays on
    // messages, so the scheme evaluations have to come before it. The prefixes "scheme " and
    // "message " keep the two results of one case under separate names.
    std::vector<AppHarness::Step> steps = {h.page_loaded("/bridge.html")};
    for (const auto& c : cases)
        steps.push_back(h.evaluate("scheme " + c.name, c.expression));
    for (auto& step : force_message_path(h))
        steps.push_back(std::move(step));
    for (const auto& c : cases)
        steps.push_back(h.evaluate("message " + c.name, c.expression));
    ASSERT_EQ(h.run(std::move(steps)), 0) << h.diagnostics();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(h.result("scheme " + c.name), ok(c.on_scheme));
        EXPECT_EQ(h.result("message " + c.name), ok(c.on_messages));
    }
}

TEST(Bridge, answers_longer_than_10240_bytes_arrive_intact_on_the_message_path) {
    AppHarness h({.page = "/bridge.html", .plugins = {echo_plugin()}});
    ASSERT_TRUE(h.ok()) << h.error();

    // Every character the JSON.parse('…') literal must escape, and some it must not touch.
    const std::string make_text =
        "const unit = `it's a \\\\ \"quote\" \\n </script> é 🙂 \\u2028 ${'\\''}`;"
        "const text = unit.repeat(Math.ceil(20000 / unit.length));";
    // The text is compared inside the page, so just a flag and a length come back and the check
    // does not depend on how a long result is returned. The length is at least 20000 and seldom
    // exact, because whole units are repeated: a unit of 45 would give 445 copies, or 20025.
    auto round_trip = [&](const std::string& name) {
        return h.evaluate(name, "(async () => { " + make_text +
                                    " const r = await call('plugin:notification|show', {text});"
                                    " return {same: r.text === text, length: text.length}; })()");
    };
    // Accepts both answer shapes, ArrayBuffer and Array, so one expression serves both paths. The
    // expected byte is its index modulo 251, for example 202 at index 11999. As 251 does not
    // divide 10240, a block of that size lost or repeated would shift the pattern and be noticed.
    auto big_array = [&](const std::string& name) {
        return h.evaluate(name,
                          "call('plugin:notification|batch', {size: 12000}).then((r) => {"
                          "  const bytes = Array.from(r instanceof ArrayBuffer ? new Uint8Array(r) : r);"
                          "  return {length: bytes.length, same: bytes.every((b, i) => b === i % 251)}; })");
    };
    std::vector<AppHarness::Step> steps = {h.page_loaded("/bridge.html"), round_trip("scheme text"),
                                           big_array("scheme bytes")};
    for (auto& step : force_message_path(h))
        steps.push_back(std::move(step));
    steps.push_back(round_trip("message text"));
    steps.push_back(big_array("message bytes"));
    // Evaluated last so that the count covers the large answers on both paths as well as the
    // switch.
    steps.push_back(h.evaluate("warnings", "window.__warnings.length"));
    ASSERT_EQ(h.run(std::move(steps)), 0) << h.diagnostics();

    for (const char* path : {"scheme", "message"}) {
        SCOPED_TRACE(path);
        const json text = h.result(std::string(path) + " text");
        EXPECT_EQ(text["ok"]["same"], true) << text.dump();
        EXPECT_GE(text["ok"]["length"].get<int>(), 20000);
        EXPECT_EQ(h.result(std::string(path) + " bytes"), ok({{"length", 12000}, {"same", true}}));
    }
    EXPECT_EQ(h.result("warnings"), ok(1)) << "only the switch to messages warned";
}

// An error text from the dispatcher is a proper answer, so refusals over the scheme must not make
// the page switch to messages by themselves; the switch is still forced between the two rounds.
TEST(Bridge, refused_and_unknown_commands_reject_with_the_dispatcher_texts_on_both_paths) {
    auto log = std::make_shared<EchoLog>();
    AppHarness h({.page = "/bridge.html", .plugins = {echo_plugin(log)}});
    ASSERT_TRUE(h.ok()) << h.error();

    struct Case {
        std::string cmd;
        std::string error;
    };
    // The first three are stopped by the ACL before any plugin sees them. "cancel" is granted and
    // reaches the plugin, which does not handle it; the text then names the command without its
    // plugin prefix.
    const std::vector<Case> cases = {
        {"plugin:process|exit", "Command plugin:process|exit not allowed by ACL"},
        {"plugin:notification|not_granted", "Command plugin:notification|not_granted not allowed by ACL"},
        {"app_command", "Command app_command not allowed by ACL"},
        {"plugin:notification|cancel", "Command cancel not found"},
    };
    std::vector<AppHarness::Step> steps = {h.page_loaded("/bridge.html")};
    // Dumping the name as JSON yields a quoted and escaped string that is also a valid JavaScript
    // literal, ready to be placed in the expression.
    for (const auto& c : cases)
        steps.push_back(h.evaluate("scheme " + c.cmd, "call(" + json(c.cmd).dump() + ", {})"));
    for (auto& step : force_message_path(h))
        steps.push_back(std::move(step));
    for (const auto& c : cases)
        steps.push_back(h.evaluate("message " + c.cmd, "call(" + json(c.cmd).dump() + ", {})"));
    ASSERT_EQ(h.run(std::move(steps)), 0) << h.diagnostics();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        // A plain string, not an Error.
        EXPECT_EQ(h.result("scheme " + c.cmd), rejected(c.error));
        EXPECT_EQ(h.result("message " + c.cmd), rejected(c.error));
    }
    // Only the switch call and the two "cancel" calls reached the plugin.
    EXPECT_EQ(log->calls.load(), 3);
}

TEST(Bridge, pages_of_origins_the_grant_does_not_name_get_the_acl_text_from_the_scheme_handler) {
    auto log = std::make_shared<EchoLog>();
    AppHarness h({.page = "/bridge.html", .plugins = {echo_plugin(log)}});
    ASSERT_TRUE(h.ok()) << h.error();
    ASSERT_EQ(h.add_server(3001), "http://localhost:3001") << h.error();

    // The same page from three origins: the granted one, another port, another host name.
    const std::vector<std::pair<std::string, json>> pages = {
        {"http://localhost:3000", ok({{"json", {{"from", "page"}}}})},
        {"http://localhost:3001", rejected("Command plugin:notification|notify not allowed by ACL")},
        {"http://127.0.0.1:3000", rejected("Command plugin:notification|notify not allowed by ACL")},
    };
    std::vector<AppHarness::Step> steps = {h.page_loaded("/bridge.html")};
    // The step runs after this loop has ended, so it holds its own copy of the origin. The query
    // makes the first address differ from the page already loaded at the start, which lets the
    // wait below name this visit.
    for (const auto& [origin, expected] : pages) {
        steps.push_back(
            h.call([&h, origin = origin] { h.webview()->load_url(origin + "/bridge.html?visit"); }));
        steps.push_back(h.page_loaded(origin + "/bridge.html?visit"));
        steps.push_back(h.evaluate(origin, "call('plugin:notification|notify', {from: 'page'})"));
    }
    ASSERT_EQ(h.run(std::move(steps)), 0) << h.diagnostics();

    for (const auto& [origin, expected] : pages) {
        SCOPED_TRACE(origin);
        EXPECT_EQ(h.result(origin), expected);
        // WebKit handed the call to the scheme handler, with the page's origin.
        const auto requests = h.scheme_requests();
        // The request list covers all visits, hence a search for this origin and no check by
        // position.
        EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const SchemeRequest& r) {
            return r.method == "POST" && r.header("Origin") == origin;
        }));
    }
    // Three pages called and one call arrived: the two refusals happened before the plugin. The
    // empty message list below shows that a refusal does not count as a failed scheme, so no page
    // repeated its call by message.
    EXPECT_EQ(log->calls.load(), 1);
    EXPECT_TRUE(h.script_messages().empty());
}

TEST(Bridge, a_page_over_https_on_the_granted_port_is_refused) {
    auto log = std::make_shared<EchoLog>();
    // The harness is told not to serve the granted port itself, which leaves it free for the https
    // server added below. There is thus no page to open at the start, hence about:blank.
    AppHarness h({.page = "about:blank", .plugins = {echo_plugin(log)}, .serve_granted_port = false});
    ASSERT_TRUE(h.ok()) << h.error();
    const std::string origin = h.add_server(kGrantedPort, true);
    ASSERT_EQ(origin, "https://localhost:3000") << h.error();

    const int code = h.run({
        h.page_loaded("about:blank"),
        h.call([&] {
            // Has to come before load_url, because the certificate is judged while the connection
            // is being made.
            h.ignore_tls_errors();
            h.webview()->load_url(origin + "/bridge.html");
        }),
        h.page_loaded(origin + "/bridge.html"),
        h.evaluate("call", "call('plugin:notification|notify', {})"),
        h.evaluate("secure", "window.isSecureContext && location.protocol"),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();

    // The expression yields the protocol when the context is secure and false otherwise, so this
    // one comparison covers both facts.
    EXPECT_EQ(h.result("secure"), ok("https:"));
    // Host name and port equal those of the granted origin; the refusal comes from the difference
    // between https and http alone.
    EXPECT_EQ(h.result("call"), rejected("Command plugin:notification|notify not allowed by ACL"));
    const auto requests = h.scheme_requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [&](const SchemeRequest& r) { return r.header("Origin") == origin; }));
    EXPECT_EQ(log->calls.load(), 0);
}

TEST(Bridge, a_call_with_a_wrong_key_gets_no_answer_on_either_path) {
    auto log = std::make_shared<EchoLog>();
    AppHarness h({.page = "/bridge.html", .plugins = {echo_plugin(log)}});
    ASSERT_TRUE(h.ok()) << h.error();

    // Commands that would be granted, refused and unknown: none of them is answered.
    const std::vector<std::string> commands = {"plugin:notification|notify", "plugin:process|exit",
                                               "plugin:nothing|here"};
    std::string fetches = "[";
    std::string posts;
    // Builds both scripts by hand, because the page's own invoke would add the right key. The name
    // goes into the address encoded, as in plugin%3Anotification%7Cnotify. Each fetch turns
    // success and failure alike into a string, so Promise.all waits for all three and cannot
    // reject; the trailing comma adds no element in JavaScript. The posts refer to ok and err,
    // which exist only inside the function in post_script.
    for (const auto& cmd : commands) {
        std::string encoded;
        for (char c : cmd)
            encoded += c == ':' ? "%3A" : c == '|' ? "%7C" : std::string(1, c);
        fetches += "fetch('ipc://localhost/" + encoded +
                   "', {method: 'POST', body: '{}', headers: {'Content-Type': 'application/json',"
                   " 'Vossa-Callback': '1', 'Vossa-Error': '2', 'Vossa-Invoke-Key': 'wrong-key'}})"
                   ".then((r) => 'answered ' + r.status, () => 'no answer'),";
        posts += "window.ipc.postMessage(JSON.stringify({cmd: " + json(cmd).dump() +
                 ", callback: ok, error: err, payload: {}, __VOSSA_INVOKE_KEY__: 'wrong-key'}));";
    }
    fetches += "]";
    const std::string post_script =
        "(() => { window.__answered = [];"
        "const ok = __VOSSA_INTERNALS__.transformCallback((v) => __answered.push(['ok', v]), false);"
        "const err = __VOSSA_INTERNALS__.transformCallback((v) => __answered.push(['error', v]), false);" +
        posts + "})();";

    ::testing::internal::CaptureStderr();
    // The posting script is executed without a result to wait for, so the bare lambda holds the
    // run until all three messages have been recorded. Reading __answered earlier could find it
    // empty merely because nothing had arrived yet.
    const int code = h.run({
        h.page_loaded("/bridge.html"),
        h.evaluate("scheme", "Promise.all(" + fetches + ")"),
        h.execute(post_script),
        [&] { return h.script_messages().size() == commands.size(); },
        // Evaluations reach the page in order: an answer to the messages would be in.
        h.evaluate("answered", "window.__answered"),
    });
    // Taken before the fatal check below: a return from the test with the capture still open would
    // swallow later output and make the next CaptureStderr fail.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(code, 0) << h.diagnostics();

    EXPECT_EQ(h.result("scheme"), ok({"no answer", "no answer", "no answer"}));
    // An explicit empty array, since ok({}) would expect null.
    EXPECT_EQ(h.result("answered"), ok(json::array()));
    EXPECT_EQ(log->calls.load(), 0);
    size_t mentions = 0;
    // Counts occurrences by searching again one character past each hit. Three commands on two
    // paths must leave six lines, so a silent drop on either path would show.
    for (size_t at = errors.find("but received wrong-key"); at != std::string::npos;
         at = errors.find("but received wrong-key", at + 1))
        ++mentions;
    EXPECT_EQ(mentions, 2 * commands.size()) << errors;
    EXPECT_EQ(errors.find(h.app().invoke_key()), std::string::npos) << "the key must not be written out";
}

TEST(Bridge, a_frame_of_another_origin_has_no_invoke_key_and_gets_no_answer_on_either_path) {
    auto log = std::make_shared<EchoLog>();
    AppHarness h({.plugins = {echo_plugin(log)}});
    ASSERT_TRUE(h.ok()) << h.error();
    // The port is not fixed here, so the origin is taken from the return value and handed to the
    // host page through its query.
    const std::string frame_origin = h.add_server(0);
    ASSERT_FALSE(frame_origin.empty()) << h.error();

    ::testing::internal::CaptureStderr();
    // Waits for both of the frame's attempts, its reported result and its one script message,
    // before looking at the host page. Otherwise the checks for no warnings could pass too early.
    const int code = h.run({
        h.call([&] { h.webview()->load_url(h.url("/frame-host.html?frame=" + frame_origin)); }),
        h.wait_for("frame"),
        [&] { return h.script_messages().size() == 1; },
        h.evaluate("host", "({warnings: window.__warnings, internals: typeof window.__VOSSA_INTERNALS__})"),
    });
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(code, 0) << h.diagnostics();

    // The frame sees the message handler, but none of the shell's scripts.
    EXPECT_EQ(
        h.result("frame"),
        (json{{"internals", "undefined"}, {"ipc", "undefined"}, {"handler", true}, {"scheme", "no answer"}}));
    // Its fetch reached the scheme handler with its own origin, and was dropped there.
    const auto requests = h.scheme_requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [&](const SchemeRequest& r) {
        return r.method == "POST" && r.header("Origin") == frame_origin;
    }));
    EXPECT_EQ(log->calls.load(), 0);
    EXPECT_NE(errors.find("but received guessed-key-from-the-frame"), std::string::npos) << errors;
    // No callback was run in the page for the frame's message.
    EXPECT_EQ(h.result("host"), ok({{"warnings", json::array()}, {"internals", "object"}}));
}

// A command that keeps its answer until the test gives it, counting its runs.
struct HeldAnswers {
    int runs = 0;
    std::vector<ipc::Resolver> waiting;
};

// Uses the name "notification" because the grant covers its notify command. The handler does not
// look at the command: it holds whatever arrives and returns true to mark it as handled. The
// resolver is copied so that it can answer after the handler has returned.
std::shared_ptr<Plugin> holding_plugin(std::shared_ptr<HeldAnswers> held) {
    return PluginBuilder("notification")
        .invoke_handler([held](ipc::Invoke& invoke) {
            ++held->runs;
            held->waiting.push_back(invoke.resolver);
            return true;
        })
        .build();
}

// Leaving the page cancels the fetch of a call still waiting for its answer. The shell has
// run that call already: sending it again by message would run the command twice.
TEST(Bridge, a_call_waiting_for_its_answer_when_the_page_navigates_away_runs_once) {
    auto held = std::make_shared<HeldAnswers>();
    AppHarness h({.page = "/bridge.html", .plugins = {holding_plugin(held)}});
    ASSERT_TRUE(h.ok()) << h.error();

    // The call is executed and not evaluated, since its answer comes after the page has gone and
    // waiting for it would block the run. Waiting for runs to reach 1 makes sure the command has
    // started before the page leaves. The held answers are given once the new page is loaded, and
    // the last evaluation shows that page still responds.
    const int code = h.run({
        h.page_loaded("/bridge.html"),
        h.execute("call('plugin:notification|notify', {n: 1})"),
        [&held] { return held->runs == 1; },
        h.execute("location.href = '/blank.html'"),
        h.page_loaded("/blank.html"),
        h.call([&held] {
            for (const auto& resolver : held->waiting)
                resolver.resolve(nullptr);
        }),
        h.evaluate("arrived", "location.pathname"),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();

    EXPECT_EQ(h.result("arrived"), ok("/blank.html"));
    EXPECT_EQ(held->runs, 1);
    // front() is evaluated just when the check fails, which means the list has an element; on
    // success the streamed part is skipped.
    EXPECT_TRUE(h.script_messages().empty()) << h.script_messages().front().body;
}

} // namespace
} // namespace orvane::e2e

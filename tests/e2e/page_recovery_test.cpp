// A page that cannot be shown does not leave a dead window: a web process that ends is
// replaced and the page loads again, and a dashboard that cannot be reached gets the
// shell's own page, which tries again by itself and on a click. The shell's pages are
// content of the shell: no page script, no invoke key.

#include "app_harness.h"
#include "web_processes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

namespace orvane::e2e {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A page that reports each time a document of it loads.
constexpr const char* kCountingPage =
    "<!doctype html><script src='/__e2e/report.js'></script>"
    "<script>e2eReport('loaded', location.pathname)</script><h1>Dashboard</h1>";

// Kills (SIGKILL) the web processes this process started; answers how many.
int kill_web_processes() {
    // kill answers 0 on success, so each delivered signal adds one and a process that is already
    // gone adds nothing.
    int killed = 0;
    for (pid_t pid : web_processes())
        killed += ::kill(pid, SIGKILL) == 0;
    return killed;
}

// Counts loads since the test began, not since the previous step, so a wait after one reload asks
// for 2. The step keeps a reference to the harness, which has to outlive the run.
AppHarness::Step loads_reach(AppHarness& h, size_t count) {
    return [&h, count] { return h.reports("loaded").size() >= count; };
}

AppHarness::Step shows_shell_page(AppHarness& h, std::string kind) {
    return [&h, kind] { return h.webview() && h.webview()->url() == "orvane-shell://" + kind + "/"; };
}

// What the shell's page offers, and what a page script could find there.
constexpr const char* kShellPageLook =
    "({title: document.title, text: document.body.innerText.replace(/\\s+/g, ' ').trim(),"
    "  link: (document.querySelector('a.button') || {}).href || null,"
    "  internals: typeof window.__VOSSA_INTERNALS__, ipc: typeof window.ipc})";

TEST(PageRecovery, a_killed_web_process_is_replaced_and_the_page_answers_calls_again) {
    AppHarness h({.page = "/counting.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    h.serve("/counting.html", kCountingPage);
    Clock::time_point killed_at, reloaded_at;
    int killed = 0;
    const int code = h.run({
        loads_reach(h, 1),
        h.evaluate("before", "__VOSSA_INTERNALS__.invoke('plugin:event|emit', {event: 'before'})"),
        h.call([&] {
            // The clock is read before the signal goes out, so the measured span covers the whole
            // replacement and the new load.
            killed_at = Clock::now();
            killed = kill_web_processes();
        }),
        loads_reach(h, 2),
        h.call([&] { reloaded_at = Clock::now(); }),
        h.evaluate("after", "__VOSSA_INTERNALS__.invoke('plugin:event|emit', {event: 'after'})"),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    // One page may have more than one web process behind it, so only a lower bound is checked.
    // Zero would mean the reload below proved nothing.
    EXPECT_GE(killed, 1);
    EXPECT_LT(reloaded_at - killed_at, std::chrono::seconds(5));
    EXPECT_EQ(h.result("before"), (json{{"ok", nullptr}}));
    EXPECT_EQ(h.result("after"), (json{{"ok", nullptr}})) << "the new document's bridge answers";
}

TEST(PageRecovery, a_fourth_ending_within_a_minute_shows_the_shells_page_whose_link_loads_the_page_again) {
    AppHarness h({.page = "/counting.html", .limit = std::chrono::seconds(90)});
    ASSERT_TRUE(h.ok()) << h.error();
    h.serve("/counting.html", kCountingPage);
    std::vector<AppHarness::Step> steps{loads_reach(h, 1)};
    // Each kill waits for the load it causes, so the endings stay separate: i = 1 waits for load 2
    // and i = 3 for load 4. A kill before the reload could find no new process to end.
    for (size_t i = 1; i <= 3; ++i) {
        steps.push_back(h.call([] { kill_web_processes(); }));
        steps.push_back(loads_reach(h, i + 1));
    }
    steps.push_back(h.call([] { kill_web_processes(); }));
    // The address alone does not mean the document is ready, so the next step waits for its load
    // before the script looks at it.
    steps.push_back(shows_shell_page(h, "crashed"));
    steps.push_back(h.page_loaded("orvane-shell://crashed/"));
    steps.push_back(h.evaluate("look", kShellPageLook));
    steps.push_back(h.execute("document.querySelector('a.button').click()"));
    // Four loads came before the last kill, so the one the link starts is the fifth.
    steps.push_back(loads_reach(h, 5));
    const int code = h.run(std::move(steps));
    ASSERT_EQ(code, 0) << h.diagnostics();
    const json look = h.result("look")["ok"];
    EXPECT_EQ(look["title"], "The page stopped working");
    EXPECT_EQ(look["link"], h.url("/counting.html"));
    EXPECT_EQ(look["internals"], "undefined") << "no page script in the shell's page";
    EXPECT_EQ(look["ipc"], "undefined");
}

TEST(PageRecovery, an_unreachable_dashboard_gets_the_shells_page_which_loads_it_once_the_server_answers) {
    AppHarness h({.page = "/counting.html", .serve_granted_port = false, .limit = std::chrono::seconds(90)});
    ASSERT_TRUE(h.ok()) << h.error();
    // The page is registered while nothing listens on the port, so the first retry after the
    // server starts already finds it.
    h.serve("/counting.html", kCountingPage);
    Clock::time_point up_at, loaded_at;
    const int code = h.run({
        shows_shell_page(h, "unreachable"),
        h.page_loaded("orvane-shell://unreachable/"),
        h.evaluate("look", kShellPageLook),
        // Whatever it guesses, the shell's page gets no answer from the bridge.
        h.evaluate(
            "guess",
            "Promise.race([fetch('ipc://localhost/plugin%3Aevent%7Cemit', {method: 'POST',"
            " body: '{}', headers: {'Content-Type': 'application/json', 'Vossa-Callback': '1',"
            " 'Vossa-Error': '2', 'Vossa-Invoke-Key': 'guess'}}).then((r) => r.status, () => 'failed'),"
            " new Promise((r) => setTimeout(() => r('no answer'), 1500))])"),
        h.call([&] {
            // The server has to come up at the very address that failed, because the shell's page
            // tries that one again. A failed ASSERT here leaves only this lambda, not the test.
            ASSERT_EQ(h.add_server(kGrantedPort), h.url("")) << h.error();
            up_at = Clock::now();
        }),
        loads_reach(h, 1),
        h.call([&] { loaded_at = Clock::now(); }),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    const json look = h.result("look")["ok"];
    EXPECT_EQ(look["title"], "Cannot reach localhost");
    EXPECT_NE(look["text"].get<std::string>().find("Connection refused"), std::string::npos) << look;
    EXPECT_EQ(look["link"], h.url("/counting.html"));
    EXPECT_EQ(look["internals"], "undefined");
    // A number here would be an HTTP status, which means the bridge had answered. A rejected fetch
    // and 1.5 seconds of silence both count as no answer.
    const json guess = h.result("guess")["ok"];
    EXPECT_TRUE(guess == "no answer" || guess == "failed") << guess;
    // The automatic retry comes every 30 s, so 35 s allows one full wait and 5 s for the load.
    EXPECT_LT(loaded_at - up_at, std::chrono::seconds(35)) << "tried again by itself";
}

TEST(PageRecovery, retry_on_the_shells_page_loads_the_dashboard_at_once) {
    AppHarness h({.page = "/counting.html", .serve_granted_port = false});
    ASSERT_TRUE(h.ok()) << h.error();
    h.serve("/counting.html", kCountingPage);
    Clock::time_point clicked_at, loaded_at;
    const int code = h.run({
        shows_shell_page(h, "unreachable"),
        h.page_loaded("orvane-shell://unreachable/"),
        h.call([&] { ASSERT_EQ(h.add_server(kGrantedPort), h.url("")) << h.error(); }),
        h.execute("document.getElementById('retry').click()"),
        h.call([&] { clicked_at = Clock::now(); }),
        loads_reach(h, 1),
        h.call([&] { loaded_at = Clock::now(); }),
        h.evaluate("call", "__VOSSA_INTERNALS__.invoke('plugin:event|emit', {event: 'back'})"),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_LT(loaded_at - clicked_at, std::chrono::seconds(10)) << "not left to the 30 s retry";
    // The dashboard loaded from the shell's page has a working bridge again, unlike the page it
    // replaced.
    EXPECT_EQ(h.result("call"), (json{{"ok", nullptr}}));
}

} // namespace
} // namespace orvane::e2e

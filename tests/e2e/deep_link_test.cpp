// Deep links in the real web view: a second launch of the shell binary with URLs, on a
// private session bus, hands them to this running shell, whose pages get them as one
// "deep-link://new-url" event; a cold start's own URLs are kept for `get_current`.

#include "app_harness.h"
#include "session_bus.h"

#include "shell/plugin_order.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

// Runs the shell in the test process as the primary instance and drives it with an ordered list of
// steps, which run() works through one after another. Each test starts the bus first, then the
// harness, then claims "com.orvane.app", so that launches made later find the name taken. A step's
// result is stored under its name and is read back with result() once the run is over.
extern char** environ;

namespace orvane::e2e {
namespace {

using nlohmann::json;

json ok(json value) {
    // The inner pair with a string key makes this an object, the same shape the harness records
    // for an expression that succeeded; a rejected one has "error" instead.
    return json{{"ok", std::move(value)}};
}

// Two page listeners for the event, and the current URLs.
std::vector<AppHarness::Step> listen_twice(AppHarness& h) {
    // With two listeners the counts can tell an event that reaches both from one handed to a
    // single taker.
    return {
        h.evaluate("first listener", "listenAs('first', 'deep-link://new-url', {kind: 'Any'})"),
        h.evaluate("second listener", "listenAs('second', 'deep-link://new-url', {kind: 'Any'})"),
    };
}

const char* kGetCurrent = "__VOSSA_INTERNALS__.invoke('plugin:deep-link|get_current')";

TEST(DeepLinks, a_second_launch_hands_its_urls_to_every_listener_of_the_running_shell_as_one_event) {
    PrivateSessionBus bus;
    if (auto failed = bus.start(); !failed.empty())
        GTEST_SKIP() << "needs a session bus: " << failed;
    AppHarness h({.page = "/events.html", .plugins = service_plugins()});
    ASSERT_TRUE(h.ok()) << h.error();
    // Claimed with no URLs, which is why get_current answers null in "before".
    ASSERT_EQ(h.platform().single_instance().claim("com.orvane.app", {}), platform::InstanceRole::Primary);

    pid_t second = -1;
    int second_status = -1;
    std::vector<AppHarness::Step> steps{h.page_loaded("/events.html"), h.evaluate("before", kGetCurrent)};
    // Both listeners have to be in place before the fork, or the event could pass with nobody to
    // record it.
    for (auto& step : listen_twice(h))
        steps.push_back(std::move(step));
    steps.push_back(h.call([&] {
        second = ::fork();
        if (second == 0) {
            ::execl(ORVANE_E2E_SHELL, ORVANE_E2E_SHELL, "ORVANE:Open/Item?x=1", "orvane:second",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }));
    // WNOHANG makes waitpid answer 0 while the child is still running, so the step is tried again
    // later. A blocking wait would hold up the very process the second launch has to reach.
    steps.push_back([&] { return ::waitpid(second, &second_status, WNOHANG) == second; });
    steps.push_back(h.wait_for("first"));
    steps.push_back(h.wait_for("second"));
    steps.push_back(h.evaluate("after", kGetCurrent));
    steps.push_back(h.evaluate("counts", "counts()"));
    ASSERT_EQ(h.run(std::move(steps)), 0) << h.diagnostics();

    EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0)
        << "the second launch ends at once, with 0: " << second_status;
    // The scheme arrives in lower case while the rest keeps its case: "ORVANE:Open/Item?x=1"
    // becomes "orvane:Open/Item?x=1".
    const json urls = {"orvane:Open/Item?x=1", "orvane:second"};
    EXPECT_EQ(h.result("before"), ok(nullptr));
    for (const char* name : {"first", "second"}) {
        const auto received = h.result(name);
        EXPECT_EQ(received["event"], "deep-link://new-url") << received;
        EXPECT_EQ(received["payload"], urls) << received;
    }
    EXPECT_EQ(h.result("after"), ok(urls));
    // Two URLs in one launch still count as 1 for each listener, because they travel together in
    // one payload.
    EXPECT_EQ(h.result("counts"), ok({{"first", 1}, {"second", 1}}));
}

TEST(DeepLinks, a_cold_start_by_a_link_gives_no_event_but_get_current_returns_it) {
    PrivateSessionBus bus;
    if (auto failed = bus.start(); !failed.empty())
        GTEST_SKIP() << "needs a session bus: " << failed;
    AppHarness h({.page = "/events.html", .plugins = service_plugins()});
    ASSERT_TRUE(h.ok()) << h.error();
    // As run_shell does with the launch's arguments.
    ASSERT_EQ(h.platform().single_instance().claim("com.orvane.app", {"orvane:cold/Start", "not a link"}),
              platform::InstanceRole::Primary);

    std::vector<AppHarness::Step> steps{h.page_loaded("/events.html")};
    for (auto& step : listen_twice(h))
        steps.push_back(std::move(step));
    steps.push_back(h.evaluate("current", kGetCurrent));
    steps.push_back(h.evaluate("counts", "counts()"));
    ASSERT_EQ(h.run(std::move(steps)), 0) << h.diagnostics();

    // Of the two arguments claimed, "not a link" is dropped, which leaves an array of one.
    EXPECT_EQ(h.result("current"), ok({"orvane:cold/Start"}));
    EXPECT_EQ(h.result("counts"), ok({{"first", 0}, {"second", 0}}));
}

// The desktop's way in: `xdg-open orvane:…` finds the shell through its desktop entry
// (installed here into a scratch data folder, with the shell on PATH as `orvane`) and the
// launch it makes hands the link to the running shell.
TEST(DeepLinks, xdg_open_of_an_orvane_link_reaches_the_running_shell_through_the_desktop_entry) {
    PrivateSessionBus bus;
    if (auto failed = bus.start(); !failed.empty())
        GTEST_SKIP() << "needs a session bus: " << failed;
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char name[] = "/tmp/orvane-xdg-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(name);
    std::filesystem::create_directories(root / "share/applications");
    std::filesystem::create_directories(root / "bin");
    std::filesystem::copy_file(ORVANE_E2E_DESKTOP_ENTRY, root / "share/applications/com.orvane.app.desktop");
    std::filesystem::create_symlink(ORVANE_E2E_SHELL, root / "bin/orvane");
    // Only xdg-open's environment changes: the shell in this process keeps its data folders.
    std::vector<std::string> environment{"XDG_DATA_DIRS=" + (root / "share").string(),
                                         "PATH=" + (root / "bin").string() + ":" + std::getenv("PATH")};
    // The two replaced variables are left out of the copy, so that each has a single entry in the
    // new environment.
    for (char** each = environ; *each; ++each) {
        const std::string_view entry(*each);
        if (!entry.starts_with("XDG_DATA_DIRS=") && !entry.starts_with("PATH="))
            environment.emplace_back(entry);
    }
    // These pointers reach into the strings of `environment`, which must not grow or change from
    // here until the exec. Building the list before the fork leaves the child with little to do
    // but exec.
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    AppHarness h({.page = "/events.html", .plugins = service_plugins()});
    ASSERT_TRUE(h.ok()) << h.error();
    ASSERT_EQ(h.platform().single_instance().claim("com.orvane.app", {}), platform::InstanceRole::Primary);
    pid_t opener = -1;
    int opener_status = -1;
    const int code = h.run({
        h.page_loaded("/events.html"),
        h.evaluate("listener", "listenAs('first', 'deep-link://new-url', {kind: 'Any'})"),
        h.call([&] {
            opener = ::fork();
            if (opener == 0) {
                char program[] = "/usr/bin/xdg-open";
                char link[] = "orvane:from/xdg-open";
                char* argv[] = {program, link, nullptr};
                ::execve(program, argv, envp.data());
                ::_exit(127);
            }
        }),
        [&] { return ::waitpid(opener, &opener_status, WNOHANG) == opener; },
        h.wait_for("first"),
    });
    // Removed before the assertions, since a failing ASSERT returns from the test at once and
    // would leave the folder behind. The error_code overload reports a failed removal without
    // throwing.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_TRUE(WIFEXITED(opener_status) && WEXITSTATUS(opener_status) == 0) << opener_status;
    EXPECT_EQ(h.result("first")["payload"], json({"orvane:from/xdg-open"}));
}

} // namespace
} // namespace orvane::e2e

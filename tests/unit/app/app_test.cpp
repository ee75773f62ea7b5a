/*
 * Exercises startup, the run loop and shutdown of the application on a headless platform. Most
 * tests build a shell, run its loop with a callback that acts when Ready arrives, and compare what
 * was recorded with the expected order, exit code or error. Since `run_return` blocks, each
 * callback has to bring about an exit itself, by closing the last window or requesting one. The
 * fatal cases run as death tests in a child process, because they end the process they run in.
 */
#include "test_app.h"

#include "app/context_thread.h"
#include "manager/window_manager.h"
#include "shell/plugin_order.h"
#include "windowing/window_creation.h"

#include <future>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>

using namespace orvane;
using namespace orvane::testing;
namespace pf = orvane::platform;

namespace {

// A plugin that records the order in which plugins are initialized.
std::shared_ptr<Plugin> recording_plugin(std::string name, std::vector<std::string>& log, bool fail = false) {
    // The hook keeps a reference to the caller's log, which must therefore outlive the setup, but
    // its own copies of the name and the flag, as those parameters are gone when it runs.
    return PluginBuilder(name)
        .setup([&log, name, fail](const AppHandle&, const nlohmann::json&) -> Result<void> {
            // Logged before the failure is returned, so a failing plugin still shows that its hook
            // ran.
            log.push_back(name);
            if (fail)
                return make_error("no network");
            return {};
        })
        .build();
}

WindowConfig window(std::string label) {
    WindowConfig c;
    c.label = std::move(label);
    c.url = WebviewUrl::external("http://localhost:3000/");
    return c;
}

} // namespace

// The log proves the order of the setup hooks, `names()` the order of storage. In the store the
// five registered plugins come first and the framework's nine follow.
TEST(Startup, plugins_are_stored_and_set_up_in_registration_order_after_the_framework_plugins) {
    std::vector<std::string> log;
    std::vector<std::shared_ptr<Plugin>> plugins;
    for (const char* name : {"deep-link", "notification", "opener", "updater", "process"})
        plugins.push_back(recording_plugin(name, log));
    TestShell shell(shipped_context(), plugins);

    EXPECT_EQ(log, (std::vector<std::string>{"deep-link", "notification", "opener", "updater", "process"}));
    EXPECT_EQ(shell.handle().plugins().names(),
              (std::vector<std::string>{"deep-link", "notification", "opener", "updater", "process", "path",
                                        "event", "window", "webview", "app", "resources", "image", "menu",
                                        "__VOSSA_CHANNEL__"}));
}

// Registering again removes the earlier entry and appends the new one, so a, b, a ends as b, a.
// The pointer comparison shows that the survivor is the later object and not just one of the same
// name.
TEST(Startup, a_plugin_registered_twice_keeps_only_the_last_at_the_end) {
    PluginStore store;
    store.register_plugin(PluginBuilder("a").build());
    store.register_plugin(PluginBuilder("b").build());
    auto replacement = PluginBuilder("a").build();
    store.register_plugin(replacement);
    EXPECT_EQ(store.names(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(store.find("a"), replacement);
}

// Uses the builder directly because the error returned by `build` is what is examined. The message
// joins the plugin's name with the hook's own text.
TEST(Startup, a_failing_setup_hook_ends_the_build_with_the_plugin_initialization_error) {
    std::vector<std::string> log;
    pf::headless::HeadlessPlatform platform;
    AppBuilder builder("0123456789abcdefghij", "");
    builder.plugin(recording_plugin("deep-link", log, true)).plugin(recording_plugin("notification", log));
    auto app = builder.build(platform, shipped_context());
    ASSERT_FALSE(app);
    EXPECT_EQ(app.error().message, "failed to initialize plugin `deep-link`: no network");
    // The second plugin is missing from the log: setup stops at the first failure.
    EXPECT_EQ(log, std::vector<std::string>{"deep-link"});
}

TEST(Startup, plugins_receive_their_configuration_section_or_null) {
    // Starts as a string so that the null checked below must have been written by the hook; a
    // default-constructed json would be null anyway.
    nlohmann::json deep_link, notification = "unset";
    // The returned hook refers to the caller's variable, not to the parameter of this lambda, so
    // it stays valid after `capture` has returned.
    auto capture = [](nlohmann::json& into) {
        return [&into](const AppHandle&, const nlohmann::json& config) -> Result<void> {
            into = config;
            return {};
        };
    };
    TestShell shell(shipped_context(), {PluginBuilder("deep-link").setup(capture(deep_link)).build(),
                                        PluginBuilder("notification").setup(capture(notification)).build()});
    EXPECT_EQ(deep_link["desktop"]["schemes"][0], "orvane");
    EXPECT_TRUE(notification.is_null());
}

TEST(Startup, service_plugins_come_in_their_fixed_order) {
    std::vector<std::string> names;
    for (const auto& p : service_plugins())
        names.emplace_back(p->name());
    EXPECT_EQ(names, (std::vector<std::string>{"deep-link", "notification", "opener", "updater", "process"}));
}

// One request drives the whole sequence: closing the only window leaves none, which raises
// ExitRequested and then ends the loop with Exit.
TEST(RunLoop, ready_creates_the_configured_windows_and_closing_the_last_one_exits_with_zero) {
    TestShell shell;
    int code = shell.app->run_return([&](const AppHandle& app, const RunEvent& e) {
        shell.events.push_back(TestShell::name_of(e));
        if (std::holds_alternative<run_event::Ready>(e)) {
            // Both tables are already filled when the callback receives Ready, so it may use the
            // window at once.
            EXPECT_EQ(window_table(app).labels(), std::vector<std::string>{"main"});
            EXPECT_EQ(webview_table(app).labels(), std::vector<std::string>{"main"});
            window_table(app).native("main")->request_close();
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shell.events.front(), "Ready");
    EXPECT_EQ(shell.events.back(), "Exit");
    // Only its presence is checked, since other events may lie between the first and the last.
    EXPECT_NE(std::find(shell.events.begin(), shell.events.end(), "ExitRequested"), shell.events.end());
    EXPECT_TRUE(window_table(shell.handle()).empty());
}

// The first exit request comes from closing the last window and is refused; the second comes from
// code and is let through, which makes two in all.
TEST(RunLoop, prevent_exit_keeps_running_with_no_window) {
    TestShell shell;
    int exit_requests = 0;
    int code = shell.app->run_return([&](const AppHandle& app, const RunEvent& e) {
        if (std::holds_alternative<run_event::Ready>(e))
            window_table(app).native("main")->request_close();
        auto* req = std::get_if<run_event::ExitRequested>(&e);
        if (req && ++exit_requests == 1) {
            // A request caused by the last window closing carries no code, unlike one made through
            // `request_exit`.
            EXPECT_FALSE(req->code);
            req->api->prevent_exit();
            // Still running: a later request from code goes through.
            app.post_to_main([app] {
                // Runs as a task of its own on the main thread, after the refused request, which
                // shows that the loop still works with no window left.
                EXPECT_TRUE(window_table(app).empty());
                app.request_exit(0);
            });
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(exit_requests, 2);
}

TEST(RunLoop, an_exit_requested_with_a_non_zero_code_still_ends_the_loop_with_zero) {
    TestShell shell;
    std::optional<int> seen_code;
    int code = shell.app->run_return([&](const AppHandle& app, const RunEvent& e) {
        // The callback blocks the main thread in `join`, so `request_exit` must not wait for that
        // thread; if it did, both would hang.
        if (std::holds_alternative<run_event::Ready>(e))
            std::thread([app] { app.request_exit(3); }).join();
        if (auto* req = std::get_if<run_event::ExitRequested>(&e))
            seen_code = req->code;
    });
    // The code 3 reaches the ExitRequested event but does not become the result of `run_return`.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen_code, 3);
}

TEST(RunLoop, a_restart_request_sets_the_flag_and_carries_the_restart_code) {
    TestShell shell;
    std::optional<int> seen_code;
    // Refused with false before the loop runs; the same call made from Ready takes effect.
    EXPECT_FALSE(shell.handle().request_restart()); // the loop is not running yet
    shell.app->run_return([&](const AppHandle& app, const RunEvent& e) {
        if (std::holds_alternative<run_event::Ready>(e))
            app.request_restart();
        if (auto* req = std::get_if<run_event::ExitRequested>(&e))
            seen_code = req->code;
    });
    EXPECT_EQ(seen_code, kRestartExitCode);
    // The flag outlives the loop, so code that runs after `run_return` can still see that a
    // restart was wanted.
    EXPECT_TRUE(shell.handle().restart_on_exit());
}

// Both sides record only Ready, so the list holds one entry from each and its order shows who was
// called first.
TEST(RunLoop, plugins_see_run_events_before_the_application_callback) {
    std::vector<std::string> order;
    auto plugin = PluginBuilder("deep-link")
                      .on_event([&](const AppHandle&, const RunEvent& e) {
                          if (std::holds_alternative<run_event::Ready>(e))
                              order.push_back("plugin");
                      })
                      .build();
    TestShell shell(shipped_context(), {plugin});
    shell.app->run_return([&](const AppHandle& app, const RunEvent& e) {
        if (std::holds_alternative<run_event::Ready>(e)) {
            order.push_back("callback");
            app.request_exit(0);
        }
    });
    EXPECT_EQ(order, (std::vector<std::string>{"plugin", "callback"}));
}

TEST(RunLoop, a_destroyed_window_is_announced_after_it_left_the_table_and_after_the_exit_request) {
    TestShell shell;
    std::vector<std::string> order;
    std::vector<std::string> webviews_of_destroyed;
    // Starts as true, so the final check also fails if Destroyed never arrives.
    bool still_in_table = true;
    shell.app->run_return([&](const AppHandle& app, const RunEvent& e) {
        if (std::holds_alternative<run_event::Ready>(e))
            window_table(app).native("main")->request_close();
        if (std::holds_alternative<run_event::ExitRequested>(e))
            order.push_back("ExitRequested");
        const auto* w = std::get_if<run_event::WindowEvent>(&e);
        if (w && std::holds_alternative<pf::window_event::Destroyed>(w->event)) {
            order.push_back("Destroyed");
            // Looked up inside the event itself: by then the window and its web view must both be
            // gone from their tables, which is why the event carries the web view labels.
            still_in_table = window_table(app).contains(w->label) || webview_table(app).contains("main");
            webviews_of_destroyed = w->webviews;
        }
    });
    EXPECT_EQ(order, (std::vector<std::string>{"ExitRequested", "Destroyed"}));
    EXPECT_FALSE(still_in_table);
    EXPECT_EQ(webviews_of_destroyed, std::vector<std::string>{"main"}) << "hooks still learn its web views";
}

TEST(Shutdown, a_worker_that_waits_for_the_main_thread_after_the_loop_ended_is_released) {
    TestShell shell;
    std::promise<std::string> outcome;
    auto result = outcome.get_future();
    int code = shell.app->run_return([&](const AppHandle& app, const RunEvent& e) {
        // Without this filter, every later event would start another worker, and the promise can
        // be set only once.
        if (!std::holds_alternative<run_event::Ready>(e))
            return;
        app.spawn([app, &outcome] {
            // Limits the wait, so a loop that fails to end cannot keep the worker spinning
            // forever.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (app.internals().loop_running.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            try {
                // The task is handed over when no loop is left to run it. Dropping it breaks its
                // promise, so `get` throws future_error instead of blocking for good.
                app.run_on_main([] { return 1; }).get();
                outcome.set_value("answered");
            } catch (const std::future_error&) {
                outcome.set_value("abandoned");
            }
        });
        app.request_exit(0);
    });
    EXPECT_EQ(code, 0);
    // run_return has waited for the worker, so its answer is already there.
    ASSERT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(result.get(), "abandoned");
}

// The loop never runs here; destroying the shell alone has to wait for the worker.
TEST(Shutdown, the_app_can_go_while_a_worker_still_holds_a_handle_to_it) {
    std::atomic<bool> finished{false};
    std::weak_ptr<AppState> weak;
    {
        TestShell shell(context_with_windows({}));
        AppHandle app = shell.handle();
        weak = app.internals().weak_from_this();
        app.spawn([app, &finished] {
            // Long enough for the block below to be left while the worker still sleeps, so its
            // copy of the handle is in use when the App is destroyed.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
    } // the App goes first: without an explicit shutdown the worker would drop the last reference
    EXPECT_TRUE(finished);
    // Shows that the worker's handle was released too, as any remaining strong reference would
    // keep the state alive.
    EXPECT_TRUE(weak.expired());
}

// The context has no windows, so the build succeeds without an engine and the failure first
// appears in `create_window`.
TEST(RunLoop, a_missing_web_engine_fails_every_window_creation) {
    pf::headless::HeadlessPlatform platform;
    platform.set_web_engine_version(make_error("failed to get WebKit version"));
    AppBuilder builder("0123456789abcdefghij", "");
    auto app = builder.build(platform, context_with_windows({})).value();
    auto created = create_window(app.handle(), window("second"));
    ASSERT_FALSE(created);
    // The caller gets this general message, not the platform's own error set above.
    EXPECT_EQ(created.error().message, "Could not find the webview runtime, make sure it is installed");
    // A failed creation leaves no entry behind under its label.
    EXPECT_TRUE(window_table(app.handle()).empty());
}

// The lambda runs on the new thread and writes through references; the values are read once the
// call has returned with the context.
TEST(ContextThread, builds_the_context_on_a_named_thread_with_an_8_mib_stack) {
    std::string name;
    size_t stack = 0;
    auto ctx = create_context_on_thread([&]() -> Result<std::shared_ptr<const Context>> {
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
        pthread_attr_t attr;
        // Asks for the attributes of the running thread, so the stack size is the one really in
        // effect and not a requested one.
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        return make_context();
    });
    EXPECT_EQ(ctx->product_name, "Orvane");
    // At 15 characters this is the longest name Linux accepts for a thread; one more and setting
    // it would fail.
    EXPECT_EQ(name, "generated vossa");
    // A lower bound, because the system may provide more than the 8388608 bytes asked for.
    EXPECT_GE(stack, 8u * 1024 * 1024);
}

using StartupDeathTest = ::testing::Test;

// The exception is thrown on the context thread, yet the whole process must exit with this code
// and print the message to stderr.
TEST(StartupDeathTest, a_context_thread_without_a_result_exits_with_101) {
    EXPECT_EXIT(create_context_on_thread(
                    []() -> Result<std::shared_ptr<const Context>> { throw std::runtime_error("bad data"); }),
                ::testing::ExitedWithCode(101), "the generated Vossa `Context` panicked during creation");
}

// The process already ends in `plugin`, so no build is needed.
TEST(StartupDeathTest, a_reserved_plugin_name_is_fatal) {
    for (const char* name : {"core", "vossa"}) {
        EXPECT_DEATH(AppBuilder("0123456789abcdefghij", "").plugin(PluginBuilder(name).build()),
                     "valid plugin")
            << name;
    }
}

// The platform and builder are made on the second thread too, inside the child process, so `build`
// runs away from its main thread.
TEST(StartupDeathTest, building_off_the_main_thread_is_fatal) {
    EXPECT_DEATH(
        {
            std::thread([] {
                pf::headless::HeadlessPlatform platform;
                (void)AppBuilder("0123456789abcdefghij", "").build(platform, shipped_context());
            }).join();
        },
        "On macOS, `EventLoop` must be created on the main thread!");
}

// The failure is armed before the run because the configured window is created only while the loop
// starts. No error is returned to the caller; the process ends.
TEST(StartupDeathTest, a_configured_window_that_cannot_be_created_is_fatal) {
    EXPECT_DEATH(
        {
            TestShell shell;
            shell.platform.fail_next_window("no display");
            shell.app->run_return([](const AppHandle&, const RunEvent&) {});
        },
        "Failed to setup app: no display");
}

// The GTK backend driven through the platform interface alone, on a private Xvfb screen
// of 2880 x 1800 pixels.

#include "harness.h"
#include "web_views.h"
#include "xdnd_source.h"

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/shell_pages.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

namespace orvane::e2e {
namespace {

using namespace orvane::platform;

// Answers null after recording a failure, so each caller has to stop with ASSERT_TRUE before using
// the platform. The failure itself does not end the calling test, because this is a plain
// function.
std::unique_ptr<Platform> start_platform() {
    auto platform = make_gtk_platform();
    if (!platform) {
        ADD_FAILURE() << platform.error().message;
        return nullptr;
    }
    // Noted only once GTK has really started. The scale-two test reads this mark to see whether it
    // still can choose the scale of the process.
    mark_gtk_started();
    return std::move(*platform);
}

// Counts the events whose variant holds T; other kinds of event may stand between them.
template <typename T>
size_t count_of(const std::vector<WindowEvent>& events) {
    return static_cast<size_t>(std::count_if(
        events.begin(), events.end(), [](const WindowEvent& e) { return std::holds_alternative<T>(e); }));
}

// The position that centres `size` on `display`, in logical pixels.
LogicalPosition centred_on(const Display& display, LogicalSize size) {
    // The frame is physical and the size logical, so the size is scaled up first and the result
    // scaled back down. For 400 x 300 on a 2880 x 1800 display at scale 2, x is (2880 - 800) / 2 /
    // 2 = 520 and y is (1800 - 600) / 2 / 2 = 300.
    const double scale = display.scale_factor;
    return LogicalPosition{
        ((display.frame.size.width - size.width * scale) / 2 + display.frame.position.x) / scale,
        ((display.frame.size.height - size.height * scale) / 2 + display.frame.position.y) / scale};
}

// A web view in `window` whose page, served on "app://localhost/", is `script` alone;
// the page's script messages land in `messages`.
Result<std::unique_ptr<WebView>> create_page_view(Platform& platform, Window& window, std::string script,
                                                  std::vector<std::string>& messages) {
    WebViewHandlers handlers;
    // The script is moved into the handler, since the request comes after this function has
    // returned. Every request gets the same page, whatever its path.
    handlers.on_scheme_request = [script = std::move(script)](SchemeRequest, SchemeResponder responder) {
        SchemeResponse page;
        page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        page.body = "<!doctype html><script>" + script + "</script>";
        responder(std::move(page));
    };
    // Only a reference to the caller's list is kept, so the list has to outlive the web view.
    handlers.on_script_message = [&messages](const std::string& body, const std::string&) {
        messages.push_back(body);
    };
    WebViewAttributes attributes;
    attributes.url = "app://localhost/";
    attributes.custom_schemes = {"app"};
    return platform.create_webview(window, attributes, handlers);
}

// ---- the loop ----------------------------------------------------------------------------

TEST(GtkLoop, runs_on_ready_first_then_posted_tasks_in_order_on_the_main_thread_and_returns_the_exit_code) {
    auto platform = start_platform();
    ASSERT_TRUE(platform);
    std::vector<std::string> order;
    bool worker_is_main = true;
    // Posted before the loop runs, so the task has to wait in the queue, and "ready" must still
    // come ahead of it.
    platform->post([&] { order.push_back("a"); });
    // The worker both asks which thread it is on and posts. The task it posts records where it is
    // run, which has to be the main thread and not the worker.
    std::thread worker([&] {
        worker_is_main = platform->is_main_thread();
        platform->post([&] { order.push_back(platform->is_main_thread() ? "b on main" : "b elsewhere"); });
    });
    // Joining before "c" is posted fixes the queue order across threads: a, then b, then c.
    // Without it, b could land behind the task that exits.
    worker.join();
    platform->post([&] {
        order.push_back("c");
        platform->exit(7);
    });

    const int code = platform->run(LoopHandlers{[&] { order.push_back("ready"); }, {}});

    EXPECT_EQ(code, 7);
    EXPECT_EQ(order, (std::vector<std::string>{"ready", "a", "b on main", "c"}));
    // Outside the loop the thread that started the platform still counts as the main one.
    EXPECT_TRUE(platform->is_main_thread());
    EXPECT_FALSE(worker_is_main);
}

TEST(GtkLoop, a_task_queued_behind_exit_never_runs_and_is_destroyed_with_the_platform) {
    auto platform = start_platform();
    ASSERT_TRUE(platform);
    auto token = std::make_shared<int>(0);
    // The weak pointer watches the token without keeping it alive. After the move below, the
    // queued closure is the token's only owner, so the token expires exactly when that closure is
    // destroyed.
    std::weak_ptr<int> watch = token;
    bool ran = false;
    // The exit comes from inside a task, so the second task is already queued behind it when the
    // loop is told to stop.
    platform->post([&] { platform->exit(3); });
    platform->post([token = std::move(token), &ran] { ran = true; });

    EXPECT_EQ(platform->run({}), 3);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(watch.expired()) << "the task is still queued";
    // Destroying the platform is the only thing between the two checks of the token, so the change
    // can come from nothing else.
    platform.reset();
    EXPECT_TRUE(watch.expired()) << "destroying the platform frees tasks that never ran";
}

TEST(GtkPlatform, reports_the_installed_webkit_version) {
    auto platform = start_platform();
    ASSERT_TRUE(platform);
    const auto version = platform->web_engine_version();
    ASSERT_TRUE(version) << version.error().message;
    // The expected version is fixed when the test is built, while the platform reports the library
    // it runs with.
    EXPECT_EQ(*version, ORVANE_E2E_WEBKIT_VERSION);
}

// ---- displays and windows ----------------------------------------------------------------

TEST(GtkWindow, a_1440_by_920_window_centred_on_the_primary_display_lands_centred_at_that_size) {
    auto platform = start_platform();
    ASSERT_TRUE(platform);
    const auto primary = platform->primary_display();
    ASSERT_TRUE(primary);
    // The frame is that of the private screen, with its origin at the top left corner. The
    // centring below relies on both.
    EXPECT_EQ(primary->frame, (PhysicalRect{{0, 0}, {2880, 1800}}));
    EXPECT_EQ(primary->scale_factor, 1.0);
    EXPECT_EQ(platform->displays().size(), 1u);

    WindowAttributes attributes;
    attributes.title = "Centred";
    attributes.inner_size = LogicalSize{1440, 920};
    // The size has to be set first, because the position is derived from it.
    attributes.position = centred_on(*primary, attributes.inner_size);
    std::vector<WindowEvent> events;
    auto window = platform->create_window(attributes,
                                          WindowHandlers{[&](const WindowEvent& e) { events.push_back(e); }});
    ASSERT_TRUE(window) << window.error().message;
    Window& w = **window;

    // At scale 1 this is (2880 - 1440) / 2 = 720 and (1800 - 920) / 2 = 440.
    const PhysicalPosition expected_position{720, 440};
    // Size and place reach the window through the X server some time after create_window returns,
    // so the loop runs until all three conditions hold at once.
    const int code = run_until(*platform, {}, [&] {
        return w.is_visible() && w.inner_size() == PhysicalSize{1440, 920} &&
               w.outer_position() == expected_position;
    });

    EXPECT_EQ(code, 0) << "the window never reached its size and place";
    EXPECT_EQ(w.inner_size(), (PhysicalSize{1440, 920}));
    EXPECT_EQ(w.outer_position(), expected_position);
    // Bare Xvfb has no window manager, so there is no frame around the content.
    EXPECT_EQ(w.inner_position(), expected_position);
    EXPECT_EQ(w.title(), "Centred");
    ASSERT_TRUE(w.current_display());
    EXPECT_EQ(w.current_display()->frame, primary->frame);
    // Events were collected from creation on, so a window that was destroyed and made again on the
    // way would show here.
    EXPECT_EQ(count_of<window_event::Destroyed>(events), 0u);
}

TEST(GtkWindow, logical_sizes_and_positions_become_physical_pixels_at_scale_two) {
    // GTK keeps the scale it read at its start, so a platform made earlier in the same process
    // would leave this one at scale 1.
    if (gtk_started())
        GTEST_SKIP() << "GTK reads GDK_SCALE when it starts; run this test in a process of its own";
    // The variable has to be set before GTK starts and is removed right after, so nothing started
    // later inherits it.
    setenv("GDK_SCALE", "2", 1);
    auto platform = start_platform();
    unsetenv("GDK_SCALE");
    ASSERT_TRUE(platform);
    const auto primary = platform->primary_display();
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->scale_factor, 2.0);
    EXPECT_EQ(primary->frame, (PhysicalRect{{0, 0}, {2880, 1800}})) << "display frames are physical";

    WindowAttributes attributes;
    // At scale 2 the logical 400 x 300 becomes 800 x 600 physical pixels, and the logical place
    // (100, 50) becomes (200, 100).
    attributes.inner_size = LogicalSize{400, 300};
    attributes.position = LogicalPosition{100, 50};
    auto window = platform->create_window(attributes, {});
    ASSERT_TRUE(window) << window.error().message;
    Window& w = **window;

    // The result is not needed: if the wait ends without the size, the checks below report which
    // value is off.
    run_until(*platform, {}, [&] { return w.is_visible() && w.inner_size() == PhysicalSize{800, 600}; });

    EXPECT_EQ(w.scale_factor(), 2.0);
    EXPECT_EQ(w.inner_size(), (PhysicalSize{800, 600}));
    EXPECT_EQ(w.outer_position(), (PhysicalPosition{200, 100}));
}

TEST(GtkWindow, request_close_only_asks_and_destroy_closes_with_one_destroyed_event) {
    auto platform = start_platform();
    ASSERT_TRUE(platform);
    WindowAttributes attributes;
    attributes.inner_size = LogicalSize{320, 240};
    std::vector<WindowEvent> events;
    auto window = platform->create_window(attributes,
                                          WindowHandlers{[&](const WindowEvent& e) { events.push_back(e); }});
    ASSERT_TRUE(window) << window.error().message;
    Window& w = **window;

    bool visible_when_asked = false;
    // The condition below is polled again and again, so this flag makes sure destroy is called
    // once only.
    bool destroyed_asked = false;
    // The second argument asks the window to close; the third watches the events and takes the
    // shell's part by destroying the window once the request has come in.
    const int code = run_until(
        *platform, [&] { w.request_close(); },
        [&] {
            if (count_of<window_event::CloseRequested>(events) == 1 && !destroyed_asked) {
                // The request alone closes nothing: the shell decides.
                visible_when_asked = w.is_visible();
                // Set before destroy, so that a poll made while the window is closing does not
                // call it again.
                destroyed_asked = true;
                w.destroy();
            }
            // The loop ends on the event and not on the destroy call, which shows that the event
            // is really delivered.
            return count_of<window_event::Destroyed>(events) == 1;
        });

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(visible_when_asked);
    // Checked again at the end: destroy must not raise a close request of its own.
    EXPECT_EQ(count_of<window_event::CloseRequested>(events), 1u);
    EXPECT_EQ(count_of<window_event::Destroyed>(events), 1u);
    EXPECT_FALSE(w.is_visible());

    // Dropping a window object releases the native window without a Destroyed event.
    std::vector<WindowEvent> other_events;
    // The second window reports to a list of its own, so the first window's Destroyed event cannot
    // be mistaken for one of this window.
    auto other = platform->create_window(
        attributes, WindowHandlers{[&](const WindowEvent& e) { other_events.push_back(e); }});
    ASSERT_TRUE(other);
    other->reset();
    // The loop gets one more run, so an event queued by the drop could still arrive before the
    // count is read.
    run_until(*platform, {}, [] { return true; });
    EXPECT_EQ(count_of<window_event::Destroyed>(other_events), 0u);
}

// ---- web views ---------------------------------------------------------------------------

struct PageRecord {
    std::mutex mutex;
    std::vector<nlohmann::json> messages; // object messages, parsed
    std::vector<std::string> strings;     // string messages, as sent
    std::vector<std::string> origins;
    std::vector<SchemeRequest> requests;
    std::vector<std::string> navigations;
    std::vector<std::pair<PageLoadState, std::string>> loads;

    // A message without a kind is read as having an empty one. value() needs an object, which
    // holds because the script message handler puts only objects in this list.
    bool has(std::string_view kind) const {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const nlohmann::json& m) { return m.value("kind", "") == kind; });
    }
    // Answers the first message of that kind, or JSON null when there is none. Calling value() on
    // null throws, so a check on a kind the page never sent fails the test by that exception.
    nlohmann::json get(std::string_view kind) const {
        for (const auto& m : messages)
            if (m.value("kind", "") == kind)
                return m;
        return nullptr;
    }
};

SchemeResponse cors_answer(uint16_t status, std::string body, std::vector<Header> extra = {}) {
    SchemeResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers = {{"Content-Type", "text/plain"},
                        {"Access-Control-Allow-Origin", "*"},
                        {"Access-Control-Allow-Headers", "*"},
                        {"Access-Control-Allow-Methods", "POST, GET, OPTIONS"},
                        {"Access-Control-Expose-Headers", "X-Answer"}};
    for (auto& header : extra)
        response.headers.push_back(std::move(header));
    return response;
}

TEST(GtkWebView, runs_user_scripts_first_and_carries_fetch_and_script_messages_between_page_and_shell) {
    auto platform = start_platform();
    ASSERT_TRUE(platform);
    PageServer server;
    const auto primary = platform->primary_display();
    ASSERT_TRUE(primary);

    WindowAttributes window_attributes;
    window_attributes.title = "Orvane e2e";
    window_attributes.inner_size = LogicalSize{1440, 920};
    window_attributes.position = centred_on(*primary, window_attributes.inner_size);
    auto window = platform->create_window(window_attributes, {});
    ASSERT_TRUE(window) << window.error().message;

    PageRecord record;
    // Each answering thread is kept here because it has to be joined before the vector goes:
    // destroying a thread that is still joinable ends the process.
    std::vector<std::thread> answerers;
    WebViewHandlers handlers;
    handlers.on_scheme_request = [&](SchemeRequest request, SchemeResponder responder) {
        // The address and the method are copied first, since the request is moved into the record
        // two lines down.
        const std::string url = request.url;
        const std::string method = request.method;
        record.requests.push_back(std::move(request));
        // The page's own X-Test header makes the web view ask with OPTIONS before the POST.
        // Without this answer the POST would never be sent.
        if (method == "OPTIONS") {
            responder(cors_answer(204, ""));
        } else if (url == "ipc://localhost/x") {
            // Answered later, from another thread.
            answerers.emplace_back([responder = std::move(responder)] {
                // The pause lets the handler return first, so the answer really comes later and
                // from outside the main thread.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                // The first answer is the one that counts: the page has to read 200 and "pong",
                // not the 500 that follows through the same responder.
                responder(cors_answer(200, "pong", {{"X-Answer", "42"}}));
                responder(cors_answer(500, "a second answer is ignored"));
            });
        }
        // Any other request is dropped unanswered: the page must see a failed fetch.
    };
    handlers.on_script_message = [&](std::string body, std::string origin) {
        record.origins.push_back(origin);
        // Parsing without exceptions gives a discarded value for text that is not JSON, such as a
        // bare hi. Valid JSON that is no object, such as 42, goes with the strings too, which
        // keeps has and get to objects.
        auto parsed = nlohmann::json::parse(body, nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object())
            record.messages.push_back(std::move(parsed));
        else
            record.strings.push_back(std::move(body));
    };
    handlers.on_navigation = [&](const std::string& url) {
        // Each address is recorded before it is allowed, so the list would also show one that
        // never loaded.
        record.navigations.push_back(url);
        return true;
    };
    handlers.on_page_load = [&](PageLoadState state, const std::string& url) {
        record.loads.emplace_back(state, url);
    };

    WebViewAttributes attributes;
    attributes.url = server.url("/index.html");
    attributes.user_scripts = {{"window.__orvaneEarly = 'early';", true}};
    attributes.custom_schemes = {"ipc"};
    auto webview = platform->create_webview(**window, attributes, handlers);
    ASSERT_TRUE(webview) << webview.error().message;

    // The threads are joined before the ASSERT that may leave the test, so a run that failed does
    // not destroy threads that are still joinable.
    const int code = run_until(*platform, {}, [&] { return record.has("painted"); });
    for (auto& answerer : answerers)
        answerer.join();
    ASSERT_EQ(code, 0) << "the page never finished; messages: " << record.messages.size();

    // The user script ran before the page's first script.
    EXPECT_EQ(record.get("early").value("value", ""), "early");

    // A string message arrives as it was sent, with the sending page's URL.
    EXPECT_EQ(record.strings, (std::vector<std::string>{"hi"}));
    // front() on an empty list is undefined, so the test has to stop here if no message came.
    ASSERT_FALSE(record.origins.empty());
    EXPECT_EQ(record.origins.front(), attributes.url);

    // The fetch reached the scheme handler with method, body and the page's origin...
    const auto post =
        std::find_if(record.requests.begin(), record.requests.end(), [](const SchemeRequest& r) {
            // The method is part of the match because the OPTIONS request for the same address was
            // recorded as well, ahead of the POST.
            return r.method == "POST" && r.url == "ipc://localhost/x";
        });
    ASSERT_NE(post, record.requests.end());
    EXPECT_EQ(post->scheme, "ipc");
    EXPECT_EQ(post->body, "ping");
    // The origin of the page travels with the request as a header, which lets a handler tell who
    // is asking.
    EXPECT_EQ(post->header("origin"), server.origin());
    EXPECT_EQ(post->header("X-Test"), "1");
    // ...and the page read the answer given from another thread, headers included.
    const auto fetched = record.get("fetch");
    EXPECT_EQ(fetched.value("status", 0), 200) << fetched.dump();
    EXPECT_EQ(fetched.value("text", ""), "pong");
    EXPECT_EQ(fetched.value("answer", ""), "42");

    // A responder dropped unanswered fails the page's fetch.
    const auto dropped = record.get("dropped");
    // The key is looked for first: reading a missing key of a const JSON object is undefined.
    EXPECT_TRUE(dropped.contains("error") && dropped["error"].is_string()) << dropped.dump();

    // window.open opens nothing: no window, no navigation to the page it named.
    EXPECT_EQ(record.get("open").value("result", ""), "null");
    // The handler sees each navigation before it happens, so an attempt to open the page would be
    // listed here even if nothing came of it.
    EXPECT_TRUE(
        std::none_of(record.navigations.begin(), record.navigations.end(),
                     [](const std::string& url) { return url.find("other.html") != std::string::npos; }));

    EXPECT_EQ(record.navigations.front(), attributes.url);
    // Started and Finished are separate entries, so a complete load leaves at least two. The check
    // also guards the front() below.
    ASSERT_GE(record.loads.size(), 2u);
    EXPECT_EQ(record.loads.front(), std::make_pair(PageLoadState::Started, attributes.url));
    // Searched for anywhere in the list, since other load states may come between the first entry
    // and this one.
    EXPECT_TRUE(std::find(record.loads.begin(), record.loads.end(),
                          std::make_pair(PageLoadState::Finished, attributes.url)) != record.loads.end());
    EXPECT_EQ((*webview)->url(), attributes.url);

    // What a person would see: the page filling the window.
    std::filesystem::create_directories(ORVANE_E2E_ARTIFACTS_DIR);
    // The content's place and size on the screen select the part of the screen that is saved,
    // because the picture is taken of the whole display and not of the window.
    const PhysicalPosition at = (*window)->inner_position();
    const PhysicalSize size = (*window)->inner_size();
    EXPECT_TRUE(save_screen_png(std::string(ORVANE_E2E_ARTIFACTS_DIR) + "/e2e-window.png", at.x, at.y,
                                static_cast<int>(size.width), static_cast<int>(size.height)));
}

TEST(GtkWebView, hands_even_an_unparsable_url_to_the_navigation_handler_and_a_refusal_cancels_it) {
    auto platform = start_platform();
    ASSERT_TRUE(platform);
    PageServer server;
    auto window = platform->create_window({}, {});
    ASSERT_TRUE(window) << window.error().message;

    // The space in the host name is what makes the address unparsable.
    const std::string unparsable = "http://exa mple.com/";
    const std::string first = server.url("/other.html");
    // The query makes this a second address for the same page, so the finished load of the first
    // cannot satisfy the wait for it.
    const std::string second = server.url("/other.html?again");
    std::vector<std::string> navigations;
    std::vector<std::pair<PageLoadState, std::string>> loads;
    WebViewHandlers handlers;
    handlers.on_navigation = [&](const std::string& url) {
        navigations.push_back(url);
        // Only the unparsable address is refused; the two loads around it have to go through.
        return url != unparsable;
    };
    handlers.on_page_load = [&](PageLoadState state, const std::string& url) {
        loads.emplace_back(state, url);
    };
    WebViewAttributes attributes;
    attributes.url = first;
    auto webview = platform->create_webview(**window, attributes, handlers);
    ASSERT_TRUE(webview) << webview.error().message;
    WebView& view = **webview;

    // Compares state and address together, so a load that only started does not count.
    auto finished = [&](const std::string& url) {
        return std::find(loads.begin(), loads.end(), std::make_pair(PageLoadState::Finished, url)) !=
               loads.end();
    };
    // Once the page after the refused one has loaded, the refusal has had its effect.
    enum class Step { First, Unparsable, Second } step = Step::First;
    // The condition also drives the test, one move per state: the first page finished, then the
    // refused address handed to the handler, then the second page loaded. The state changes before
    // each load_url, so no load is asked for twice.
    const int code = run_until(*platform, {}, [&] {
        if (step == Step::First && finished(first)) {
            step = Step::Unparsable;
            view.load_url(unparsable);
        } else if (step == Step::Unparsable && navigations.back() == unparsable) {
            step = Step::Second;
            view.load_url(second);
        }
        return finished(second);
    });

    ASSERT_EQ(code, 0);
    EXPECT_EQ(navigations, (std::vector<std::string>{first, unparsable, second}));
    // No load state at all may name the refused address, not even Started.
    EXPECT_TRUE(std::none_of(loads.begin(), loads.end(),
                             [&](const auto& load) { return load.second == unparsable; }));
    // The refusal leaves no trace in the view's address either.
    EXPECT_EQ(view.url(), second);
}

// WebKitGTK drawing a view whose page has not committed can stall the main thread for
// half a second, so a view goes on screen when its first page commits; one whose first
// navigation is refused never commits and goes on screen at once; one hidden meanwhile
// stays hidden.
TEST(GtkWebView, goes_on_screen_when_its_first_page_commits_or_its_first_navigation_is_refused) {
    auto platform = start_platform();
    ASSERT_TRUE(platform);
    PageServer server;
    // All three addresses lead to the same page. The queries let the shared handlers and the
    // widget search below tell the views apart.
    const std::string page = server.url("/other.html");
    const std::string refused = server.url("/other.html?refused");
    const std::string hidden = server.url("/other.html?hidden");
    std::vector<std::string> navigations;
    std::vector<std::string> finished;
    WebViewHandlers handlers;
    handlers.on_navigation = [&](const std::string& url) {
        navigations.push_back(url);
        // Refusing the first navigation means this view never commits a page, which is the second
        // way onto the screen.
        return url != refused;
    };
    handlers.on_page_load = [&](PageLoadState state, const std::string& url) {
        if (state == PageLoadState::Finished)
            finished.push_back(url);
    };

    std::vector<std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<WebView>> views;
    // The order fixes the indices used later: views[0] loads, views[1] is refused and views[2] is
    // hidden.
    for (const auto& url : {page, refused, hidden}) {
        auto window = platform->create_window({}, {});
        ASSERT_TRUE(window) << window.error().message;
        WebViewAttributes attributes;
        attributes.url = url;
        auto view = platform->create_webview(**window, attributes, handlers);
        ASSERT_TRUE(view) << view.error().message;
        EXPECT_TRUE((*view)->is_visible()) << "a held view still counts as shown";
        // The windows and views move into the lists to stay alive past this turn of the loop; the
        // address of a moved unique_ptr's object does not change.
        windows.push_back(std::move(*window));
        views.push_back(std::move(*view));
    }
    // Done before the loop has run, so this view is hidden while it is still held back, and the
    // later commit must not bring it up.
    views[2]->set_visible(false);
    // The platform interface reports a held view as visible, so the GTK widgets themselves are
    // asked whether they are mapped.
    const auto widgets = all_web_views();
    ASSERT_EQ(widgets.size(), 3u);
    for (WebKitWebView* widget : widgets)
        EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(widget))) << "nothing has committed yet";

    const auto has = [](const std::vector<std::string>& list, const std::string& url) {
        return std::find(list.begin(), list.end(), url) != list.end();
    };
    // A view that has loaded nothing may have no address, and comparing a string with a null
    // pointer is undefined, so the pointer is tested first.
    const auto mapped = [&](const std::string& url) {
        return std::any_of(widgets.begin(), widgets.end(), [&](WebKitWebView* w) {
            return webkit_web_view_get_uri(w) && url == webkit_web_view_get_uri(w) &&
                   gtk_widget_get_mapped(GTK_WIDGET(w));
        });
    };
    const int code = run_until(*platform, {}, [&] {
        // The hidden page has to finish loading too, or its absence from the screen could just
        // mean it was late. The refused view is found by counting rather than by address: one
        // mapped view is the loaded page, and the check after the run rules out the hidden one,
        // which leaves the refused one as the second.
        return has(finished, page) && has(finished, hidden) && has(navigations, refused) && mapped(page) &&
               std::count_if(widgets.begin(), widgets.end(),
                             [](WebKitWebView* w) { return gtk_widget_get_mapped(GTK_WIDGET(w)); }) == 2;
    });
    ASSERT_EQ(code, 0) << "finished: " << finished.size() << ", navigations: " << navigations.size();
    EXPECT_FALSE(mapped(hidden));
    EXPECT_FALSE(views[2]->is_visible());
}

// Title-bar styles under GTK: a header bar above the content (transparent, or a hidden
// title), or floating over it (overlay). The page comes from a custom scheme.
TEST(GtkWindow, title_bar_styles_put_the_page_below_or_under_the_header_bar) {
    auto platform = start_platform();
    ASSERT_TRUE(platform);
    // One row for each window: the style, whether its title is hidden, and whether the page is
    // expected to start at the window's top edge.
    struct Case {
        const char* name;
        TitleBarStyle style;
        bool hidden_title;
        bool page_under_title_bar;
    };
    const Case cases[] = {{"visible-hidden-title", TitleBarStyle::Visible, true, false},
                          {"transparent", TitleBarStyle::Transparent, false, false},
                          {"overlay-hidden-title", TitleBarStyle::Overlay, true, true}};

    int painted = 0;
    std::vector<std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<WebView>> views;
    // The windows are 480 wide and 560 apart, so they stand at 40, 600 and 1160 with gaps of 80
    // pixels and none covers another in its picture.
    int32_t x = 40;
    for (const auto& c : cases) {
        WindowAttributes attributes;
        attributes.title = std::string("Style ") + c.name;
        attributes.inner_size = LogicalSize{480, 320};
        attributes.position = LogicalPosition{static_cast<double>(x), 60};
        attributes.title_bar_style = c.style;
        attributes.hidden_title = c.hidden_title;
        attributes.background_color = Rgba{250, 200, 40, 255};
        x += 560;
        auto window = platform->create_window(attributes, {});
        ASSERT_TRUE(window) << window.error().message;

        WebViewHandlers handlers;
        // The name is copied into the handler, because the request arrives once the loop runs,
        // after all the windows are made.
        handlers.on_scheme_request = [name = std::string(c.name)](SchemeRequest, SchemeResponder responder) {
            SchemeResponse page;
            page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
            // The message is sent from the second of two nested animation frames, so a frame with
            // the page's content has gone by before the page counts as painted.
            page.body =
                "<!doctype html><body style='margin:0;background:#1f5fbf;color:#fff;font:28px sans-serif'>"
                "<div style='height:12px;background:#e03030'></div><p style='margin:40px'>" +
                name +
                "</p><script>requestAnimationFrame(() => requestAnimationFrame(() => "
                "webkit.messageHandlers.ipc.postMessage('painted')));</script></body>";
            responder(std::move(page));
        };
        // All the views share one counter, which the run below compares with the number of cases.
        handlers.on_script_message = [&](const std::string& body, const std::string&) {
            if (std::string_view(body) == "painted")
                ++painted;
        };
        WebViewAttributes view_attributes;
        view_attributes.url = "app://localhost/";
        view_attributes.custom_schemes = {"app"};
        auto view = platform->create_webview(**window, view_attributes, handlers);
        ASSERT_TRUE(view) << view.error().message;
        windows.push_back(std::move(*window));
        views.push_back(std::move(*view));
    }

    const int code = run_until(*platform, {}, [&] { return painted == static_cast<int>(std::size(cases)); });
    ASSERT_EQ(code, 0) << "pages painted: " << painted;

    std::filesystem::create_directories(ORVANE_E2E_ARTIFACTS_DIR);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Window& w = *windows[i];
        // The size asked for is that of the content, so a header bar must not take any of it away.
        EXPECT_EQ(w.inner_size(), (PhysicalSize{480, 320}));
        const PhysicalPosition outer = w.outer_position();
        const PhysicalPosition inner = w.inner_position();
        EXPECT_EQ(inner.x, outer.x);
        const PhysicalSize size = w.outer_size();
        EXPECT_EQ(size.width, 480u);
        // Over the page the bar adds no height, so the outer size equals the content. In the other
        // styles it adds its own: a bar of 46 pixels would give an outer height of 320 + 46 = 366.
        if (cases[i].page_under_title_bar) {
            EXPECT_EQ(inner.y, outer.y) << "the page starts at the window's top edge";
            EXPECT_EQ(size.height, 320u);
        } else {
            EXPECT_GT(inner.y, outer.y) << "the page starts below the header bar";
            EXPECT_EQ(size.height, 320u + static_cast<uint32_t>(inner.y - outer.y));
        }
        // The outer rectangle is saved, so the header bar is in the picture as well.
        save_screen_png(std::string(ORVANE_E2E_ARTIFACTS_DIR) + "/e2e-title-bar-" + cases[i].name + ".png",
                        outer.x, outer.y, static_cast<int>(size.width), static_cast<int>(size.height));
    }
}

TEST(GtkWebView, a_file_drag_the_shell_takes_is_reported_in_physical_pixels_and_never_reaches_the_page) {
    auto platform = start_platform();
    ASSERT_TRUE(platform);
    PageServer server;
    WindowAttributes window_attributes;
    window_attributes.inner_size = LogicalSize{600, 400};
    window_attributes.position = LogicalPosition{100, 100};
    auto window = platform->create_window(window_attributes, {});
    ASSERT_TRUE(window) << window.error().message;

    std::vector<DragDropEvent> drags;
    // The source thread polls these counters while the handler raises them on the main thread, so
    // they are atomic. The lists beside them are used on the main thread only.
    std::atomic<int> enters{0};
    std::atomic<int> leaves{0};
    std::vector<std::string> messages;
    WebViewHandlers handlers;
    handlers.on_drag_drop = [&](const DragDropEvent& event) {
        // The event is stored before the counter goes up, so whoever sees the new count can rely
        // on the event being in the list.
        drags.push_back(event);
        enters += std::holds_alternative<drag_event::Enter>(event) ? 1 : 0;
        leaves += std::holds_alternative<drag_event::Leave>(event) ? 1 : 0;
        // Answering true takes the drag for the shell, which is what keeps it from the page.
        return true;
    };
    handlers.on_script_message = [&](const std::string& body, const std::string&) {
        messages.push_back(body);
    };
    WebViewAttributes attributes;
    attributes.url = server.url("/drop.html");
    auto webview = platform->create_webview(**window, attributes, handlers);
    ASSERT_TRUE(webview) << webview.error().message;
    auto said = [&](const std::string& text) {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    };
    // The drag starts only once the page has painted, so its own drop listeners are there to
    // notice anything that slips through.
    ASSERT_EQ(run_until(*platform, {}, [&] { return said("painted"); }), 0);

    // A file manager drags one file (its name needs percent-decoding) in, moves and drops
    // it; then drags it in again and leaves.
    const std::string path = "/tmp/orvane drop/report 1.txt";
    const std::string uri = "file:///tmp/orvane%20drop/report%201.txt";
    // Read here on the main thread, so the source thread works with plain numbers and calls
    // nothing on the window.
    const PhysicalPosition at = (*window)->inner_position();
    // Not atomic: the source thread alone writes it, and it is read after the join.
    std::string error;
    std::atomic<bool> played{false};
    // The source plays another program and waits for answers the main loop has to give, so it
    // needs a thread of its own while the loop runs below.
    std::thread source_thread([&] {
        // A list of addresses in a drag ends each entry with a carriage return and a line feed.
        XdndSource source(uri + "\r\n");
        // Keeps only the first error, since later steps tend to fail because of it. The remaining
        // steps still run.
        auto check = [&](std::string step_error) {
            if (error.empty())
                error = std::move(step_error);
        };
        check(source.open());
        check(source.move(at.x + 50, at.y + 60));
        // Waits until the shell has reported the Enter, so the next move comes as a separate Over
        // with a position of its own.
        check(source.serve_until([&] { return enters == 1; }));
        check(source.move(at.x + 120, at.y + 130));
        check(source.drop());
        check(source.move(at.x + 200, at.y + 210));
        // The second Enter has to arrive before the source leaves, or there would be nothing for
        // the Leave to end.
        check(source.serve_until([&] { return enters == 2; }));
        source.leave();
        played = true;
    });
    // Both conditions are needed: the source having left does not mean that the shell has been
    // told.
    const int code = run_until(*platform, {}, [&] { return played && leaves == 1; });
    // Joined before any check that may leave the test, and before the error is read.
    source_thread.join();
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(code, 0);

    const std::vector<std::string> paths{path};
    // The expected order is Enter, Over, Drop, Enter, Leave. A drop ends its drag without a Leave.
    ASSERT_EQ(drags.size(), 5u);
    const auto* enter = std::get_if<drag_event::Enter>(&drags[0]);
    ASSERT_TRUE(enter);
    EXPECT_EQ(enter->paths, paths);
    // Positions count from the content's corner: the source pointed 50 right of and 60 below it on
    // the screen, and that offset is what arrives.
    EXPECT_EQ(enter->position, (PhysicalPosition{50, 60}));
    const auto* over = std::get_if<drag_event::Over>(&drags[1]);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->position, (PhysicalPosition{120, 130}));
    const auto* drop = std::get_if<drag_event::Drop>(&drags[2]);
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->paths, paths);
    // A drop message carries no place of its own, so the last move gives it.
    EXPECT_EQ(drop->position, (PhysicalPosition{120, 130}));
    const auto* again = std::get_if<drag_event::Enter>(&drags[3]);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->position, (PhysicalPosition{200, 210}));
    EXPECT_TRUE(std::holds_alternative<drag_event::Leave>(drags[4]));

    // Script messages and evaluation share one ordered channel with the drag events the
    // web process got: an answer now reflects every drag event the page ever saw.
    (*webview)->evaluate_script(
        "webkit.messageHandlers.ipc.postMessage('page saw ' + window.__pageSawFiles)");
    // back() needs a message in the list; the "painted" one from before the drag is there.
    ASSERT_EQ(run_until(*platform, {}, [&] { return messages.back().starts_with("page saw"); }), 0);
    EXPECT_EQ(messages.back(), "page saw 0");
}

TEST(GtkWebView, applies_the_user_agent_and_can_run_pages_without_javascript) {
    auto platform = start_platform();
    ASSERT_TRUE(platform);
    // The page asks for a different address depending on whether scripts run: the script fetches
    // one that carries the user agent, and the image inside noscript is loaded only without
    // scripts.
    const std::string page =
        "<!doctype html><html><head><script>"
        "fetch('app://localhost/script-ran?ua=' + encodeURIComponent(navigator.userAgent));"
        "</script></head><body><noscript><img src='app://localhost/noscript.png'></noscript>"
        "</body></html>";
    struct View {
        std::vector<std::string> requests;
        bool finished = false;
        // Members are destroyed in reverse order, so the web view goes before the window that
        // holds it.
        std::unique_ptr<Window> window;
        std::unique_ptr<WebView> webview;
    };
    View scripted;
    View plain;
    // One view gets the user agent and the other loses JavaScript, so each setting is seen on its
    // own.
    for (View* view : {&scripted, &plain}) {
        auto window = platform->create_window({}, {});
        ASSERT_TRUE(window) << window.error().message;
        WebViewHandlers handlers;
        // Captures the address of the record and not the loop's objects, so requests that come
        // during the run land in the right view. Requests other than the page itself get an empty
        // body.
        handlers.on_scheme_request = [view, &page](SchemeRequest request, SchemeResponder responder) {
            view->requests.push_back(request.url);
            SchemeResponse response;
            response.headers = {{"Content-Type", "text/html"}};
            if (request.url == "app://localhost/")
                response.body = page;
            responder(std::move(response));
        };
        handlers.on_page_load = [view](PageLoadState state, const std::string&) {
            // Stays true once set, whatever load states follow.
            view->finished = view->finished || state == PageLoadState::Finished;
        };
        WebViewAttributes attributes;
        attributes.url = "app://localhost/";
        attributes.custom_schemes = {"app"};
        if (view == &scripted)
            attributes.user_agent = "OrvaneTest/1.0";
        else
            attributes.javascript_disabled = true;
        auto webview = platform->create_webview(**window, attributes, handlers);
        ASSERT_TRUE(webview) << webview.error().message;
        view->window = std::move(*window);
        view->webview = std::move(*webview);
    }
    // Matches by prefix because the script's address goes on with the user agent.
    auto asked = [](const View& view, std::string_view prefix) {
        return std::any_of(view.requests.begin(), view.requests.end(),
                           [&](const std::string& url) { return url.starts_with(prefix); });
    };

    // A page's load finishes after the requests its parser made.
    const int code = run_until(*platform, {}, [&] {
        // The script's fetch is not part of the page load, so the scripted view has to be waited
        // for separately.
        return scripted.finished && plain.finished && asked(scripted, "app://localhost/script-ran");
    });

    ASSERT_EQ(code, 0);
    // encodeURIComponent writes the slash of "OrvaneTest/1.0" as %2F.
    EXPECT_TRUE(asked(scripted, "app://localhost/script-ran?ua=OrvaneTest%2F1.0"));
    EXPECT_FALSE(asked(scripted, "app://localhost/noscript.png"));
    EXPECT_TRUE(asked(plain, "app://localhost/noscript.png"));
    EXPECT_FALSE(asked(plain, "app://localhost/script-ran"));
}

TEST(GtkWindow, size_constraints_limit_a_real_resize_and_the_desktop_hints_are_taken_without_fault) {
    auto platform = start_platform();
    ASSERT_TRUE(platform);
    WindowAttributes attributes;
    attributes.inner_size = LogicalSize{400, 300};
    attributes.position = LogicalPosition{40, 40};
    auto window = platform->create_window(attributes, {});
    ASSERT_TRUE(window) << window.error().message;
    Window& w = **window;
    // The window has to be shown at its first size before the resizing below, so that the later
    // sizes come from real resizes.
    ASSERT_EQ(run_until(*platform, {},
                        [&] {
                            return w.is_visible() && w.inner_size() == PhysicalSize{400, 300};
                        }),
              0);

    // Bare Xvfb has no window manager to act on these: they must be taken, not fail.
    w.set_skip_taskbar(true);
    w.set_always_on_bottom(true);
    w.set_visible_on_all_workspaces(true);
    w.set_urgent(true);
    w.set_cursor_icon(CursorIcon::Hand);
    w.set_cursor_visible(false);
    w.set_cursor_visible(true);
    w.set_maximizable(false);
    w.set_closable(false);
    // These two are remembered by the window itself, so they can be read back even with no window
    // manager around.
    EXPECT_FALSE(w.is_maximizable());
    EXPECT_FALSE(w.is_closable());
    // A 2 x 2 image in RGBA needs 2 * 2 * 4 = 16 bytes. The second image has 12 and must be
    // refused.
    EXPECT_TRUE(w.set_icon(RgbaImage{std::vector<uint8_t>(16, 200), 2, 2}));
    EXPECT_FALSE(w.set_icon(RgbaImage{std::vector<uint8_t>(12, 200), 2, 2}));

    w.set_size_constraints(SizeConstraints{.max_width = 320, .max_height = 260});
    // Both edges are over their limit, so 600 x 500 has to end as 320 x 260.
    w.set_inner_size(LogicalSize{600, 500});
    ASSERT_EQ(run_until(*platform, {},
                        [&] {
                            return w.inner_size() == PhysicalSize{320, 260};
                        }),
              0)
        << w.inner_size().width << " x " << w.inner_size().height;

    // One edge alone: the height is free again, the width may not go below 350.
    w.set_size_constraints(SizeConstraints{.min_width = 350});
    // The new constraints replace the old ones as a whole. The width 100 is raised to 350, and the
    // height 420 is allowed although it is above the former limit of 260.
    w.set_inner_size(LogicalSize{100, 420});
    ASSERT_EQ(run_until(*platform, {},
                        [&] {
                            return w.inner_size() == PhysicalSize{350, 420};
                        }),
              0)
        << w.inner_size().width << " x " << w.inner_size().height;
}

TEST(GtkWindow, the_title_bar_style_changes_on_a_shown_window_and_its_page_lives_on) {
    auto platform = start_platform();
    ASSERT_TRUE(platform);
    WindowAttributes attributes;
    attributes.inner_size = LogicalSize{480, 320};
    attributes.position = LogicalPosition{60, 60};
    attributes.title_bar_style = TitleBarStyle::Overlay;
    auto window = platform->create_window(attributes, {});
    ASSERT_TRUE(window) << window.error().message;
    Window& w = **window;

    std::vector<std::string> messages;
    auto view = create_page_view(*platform, w, "webkit.messageHandlers.ipc.postMessage('loaded')", messages);
    ASSERT_TRUE(view) << view.error().message;

    // The distance from the window's top edge to the content's, which is zero when there is no bar
    // or when the bar floats over the page.
    auto title_bar_height = [&] { return w.inner_position().y - w.outer_position().y; };
    ASSERT_EQ(run_until(*platform, {}, [&] { return !messages.empty() && w.is_visible(); }), 0);
    EXPECT_EQ(title_bar_height(), 0) << "the overlay style draws the page under the title bar";

    w.set_title_bar_style(TitleBarStyle::Transparent);
    // The wait asks for visibility as well as the bar, so a window that is hidden while its style
    // changes has to come back.
    ASSERT_EQ(run_until(*platform, {}, [&] { return w.is_visible() && title_bar_height() > 0; }), 0);
    EXPECT_EQ(w.inner_size(), (PhysicalSize{480, 320}));
    // The window keeps its place and its content size; only the outer height may grow by the bar.
    EXPECT_EQ(w.outer_position(), (PhysicalPosition{60, 60}));

    (*view)->evaluate_script("webkit.messageHandlers.ipc.postMessage('still here')");
    // The list already holds "loaded", so back() has an entry while the answer is on its way.
    ASSERT_EQ(run_until(*platform, {}, [&] { return messages.back() == "still here"; }), 0);

    // Without a window manager the visible style has no title bar at all.
    w.set_title_bar_style(TitleBarStyle::Visible);
    ASSERT_EQ(run_until(*platform, {}, [&] { return w.is_visible() && title_bar_height() == 0; }), 0);
    // With the bar gone, the outer size is the content's size again.
    EXPECT_EQ(w.outer_size(), (PhysicalSize{480, 320}));
}

TEST(GtkWebView, queued_scripts_keep_their_order_with_evaluated_ones_and_one_that_throws_stops_no_other) {
    auto platform = start_platform();
    ASSERT_TRUE(platform);
    WindowAttributes attributes;
    attributes.inner_size = LogicalSize{320, 240};
    auto window = platform->create_window(attributes, {});
    ASSERT_TRUE(window) << window.error().message;

    std::vector<std::string> messages;
    auto view =
        create_page_view(*platform, **window,
                         "window.log = []; window.errors = 0; addEventListener('error', () => errors++);"
                         "webkit.messageHandlers.ipc.postMessage('loaded')",
                         messages);
    ASSERT_TRUE(view) << view.error().message;
    // The script that sends this message has set up the log and the error counter first, so both
    // exist before anything is queued.
    ASSERT_EQ(run_until(*platform, {}, [&] { return !messages.empty(); }), 0);

    // All in one turn of the loop, so most of them wait and go to the page together.
    nlohmann::json expected = nlohmann::json::array();
    // Script 40 throws and logs nothing, so the expected list has 299 entries. Script 41 ends in a
    // line comment, which would swallow the next script if the two were joined on one line.
    for (int i = 0; i < 300; ++i) {
        if (i == 40) {
            (*view)->queue_script("throw new Error('one answer fails')");
        } else if (i == 41) {
            (*view)->queue_script("log.push(41) // a trailing comment");
            expected.push_back(41);
        } else if (i == 150) {
            (*view)->evaluate_script("log.push('evaluated')");
            // This one takes the direct way to the page, yet its entry has to stand between 149
            // and 151.
            expected.push_back("evaluated");
        } else if (i == 200) {
            (*view)->queue_script("log.push('" + std::string(100 * 1024, 'b') + "'.length)");
            // A script of over 100 KiB in the middle has to keep its place too. It logs the length
            // of its string, 102400, to show that it arrived whole.
            expected.push_back(100 * 1024);
        } else {
            (*view)->queue_script("log.push(" + std::to_string(i) + ")");
            expected.push_back(i);
        }
    }
    (*view)->queue_script("webkit.messageHandlers.ipc.postMessage(JSON.stringify({ log, errors }))");
    // Message one was "loaded" and message two is the report, which was queued last and so follows
    // every other script.
    ASSERT_EQ(run_until(*platform, {}, [&] { return messages.size() == 2; }), 0);
    const auto seen = nlohmann::json::parse(messages.back());
    // Comparing the whole list checks order, losses and repeats at once.
    EXPECT_EQ(seen["log"], expected);
    EXPECT_EQ(seen["errors"], 0) << "the page never sees an exception of a script the shell runs";
}

// Every widget given a web view for a parent while the view is made, weakly held.
class WebViewChildren {
  public:
    // An emission hook is called for this signal on every widget of the process, so it also
    // catches children that the web view creates internally and never hands out.
    WebViewChildren()
        : m_signal(g_signal_lookup("parent-set", GTK_TYPE_WIDGET)),
          m_hook(g_signal_add_emission_hook(m_signal, 0, &WebViewChildren::on_parent_set, this, nullptr)) {}
    // The hook goes first, since it holds a pointer to this object. Each weak reference then has
    // to be cleared before its memory is freed, because GObject keeps its address.
    ~WebViewChildren() {
        stop();
        for (GWeakRef& weak : m_children)
            g_weak_ref_clear(&weak);
    }
    void stop() {
        // The id is set to zero as it is used, so the destructor can call stop again after the
        // test has done so.
        if (m_hook)
            g_signal_remove_emission_hook(m_signal, std::exchange(m_hook, 0));
    }
    // Counts everything ever noted, including widgets that are gone by now.
    size_t noted() const { return m_children.size(); }
    size_t alive() {
        size_t count = 0;
        for (GWeakRef& weak : m_children) {
            // Getting the object gives a strong reference. It has to be given back, or the act of
            // counting would itself keep the widget alive.
            if (GObject* child = G_OBJECT(g_weak_ref_get(&weak))) {
                ++count;
                g_object_unref(child);
            }
        }
        return count;
    }

  private:
    static gboolean on_parent_set(GSignalInvocationHint*, guint, const GValue* values, gpointer self) {
        // The first value of a signal emission is the object that emitted it, here the widget
        // whose parent changed.
        GtkWidget* child = GTK_WIDGET(g_value_get_object(&values[0]));
        // The signal also comes when a widget loses its parent. The parent is null then, the type
        // check fails and nothing is noted. The weak reference is set up in its final place in the
        // list.
        if (WEBKIT_IS_WEB_VIEW(gtk_widget_get_parent(child)))
            g_weak_ref_init(&static_cast<WebViewChildren*>(self)->m_children.emplace_back(), child);
        // TRUE keeps the hook installed for the next emission.
        return TRUE;
    }

    guint m_signal;
    // Zero once the hook has been removed.
    gulong m_hook;
    // A weak reference must not move once it is set up, because GObject knows it by address. A
    // deque leaves its elements in place when it grows at the end; a vector would not.
    std::deque<GWeakRef> m_children;
};

TEST(GtkWebView, leaves_no_widget_of_its_own_behind_whether_it_or_its_window_goes_first) {
    auto platform = start_platform();
    ASSERT_TRUE(platform);
    // Both orders are run, since either object can be the one that outlives the other.
    for (const bool window_first : {false, true}) {
        SCOPED_TRACE(window_first ? "the window destroyed first" : "the web view dropped first");
        // Made before the web view, so the hook is there when the view takes its first children.
        // Each turn starts with an empty list.
        WebViewChildren children;
        auto window = platform->create_window({}, {});
        ASSERT_TRUE(window) << window.error().message;
        std::vector<std::string> messages;
        auto view = create_page_view(*platform, **window, "webkit.messageHandlers.ipc.postMessage('loaded')",
                                     messages);
        ASSERT_TRUE(view) << view.error().message;
        // Only children taken while the view is made are followed; widgets that come later are not
        // counted.
        children.stop();
        // The view has run a page by now, so the teardown is that of a view in use.
        ASSERT_EQ(run_until(*platform, {}, [&] { return !messages.empty(); }), 0);
        if (window_first) {
            (*window)->destroy();
            // The view object is released after its native window is gone, so its cleanup has to
            // cope with that.
            view->reset();
        } else {
            view->reset();
            (*window)->destroy();
        }
        // The window object goes last in both orders, and any widget still alive after it has been
        // left behind.
        window->reset();
        // WebKitGTK 2.50 parents the text view it reads key bindings from to the view.
        run_until(
            *platform, {}, [&] { return children.alive() == 0; }, std::chrono::seconds(5));
        // Destroyed widgets may be freed a little later, so the loop ran for up to 5 s first. If
        // that was not enough, this check says how many are left.
        EXPECT_EQ(children.alive(), 0u) << "of " << children.noted() << " widgets the web view parented";
    }
}

TEST(ShellPages, write_what_failed_as_text_and_link_back_only_to_a_page_address) {
    struct Case {
        std::string url, reason, link;
    };
    // The first address is fit for a link: & becomes &amp; and each quote %22, so it cannot end
    // the attribute early. The other two are no page addresses, and their link leads nowhere.
    const Case cases[] = {
        {"http://localhost:3000/a?b=1&c=\"2\"", "Could not connect: <b>refused</b>",
         "href=\"http://localhost:3000/a?b=1&amp;c=%222%22\""},
        {"javascript:alert(1)", "x", "href=\"#\""},
        {"data:text/html,<script>alert(1)</script>", "x", "href=\"#\""},
    };
    for (const auto& c : cases) {
        const auto page = gtk::unreachable_page(c.url, c.reason);
        // The shell's page has the same address whatever failed; the failed address appears only
        // inside its text and link.
        EXPECT_EQ(page.url, "orvane-shell://unreachable/");
        EXPECT_NE(page.html.find(c.link), std::string::npos) << c.url << "\n" << page.html;
        // The third address contains a script tag, which may appear in the page only in escaped
        // form.
        EXPECT_EQ(page.html.find("<script"), std::string::npos) << c.url;
        // The first reason contains this tag, so finding it unescaped would mean that the reason
        // was taken as markup.
        EXPECT_EQ(page.html.find("<b>"), std::string::npos) << "the reason is text";
    }
    // The heading names the host alone, without the scheme and the path.
    EXPECT_NE(gtk::unreachable_page("https://app.example/x", "r").html.find("Cannot reach app.example"),
              std::string::npos);
    // The page for a crash links back to the address it was made for in the same way.
    EXPECT_NE(gtk::crashed_page("https://app.example/x").html.find("href=\"https://app.example/x\""),
              std::string::npos);
}

} // namespace
} // namespace orvane::e2e

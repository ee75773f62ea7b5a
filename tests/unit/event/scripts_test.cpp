/*
 * Checks the JavaScript texts that register listeners and deliver events, first as plain strings
 * and then by running them. For the page tests, run_in_page writes a list of scripts to a
 * temporary JSON file, has node run a driver over them and parses the JSON the driver prints. The
 * tests then read that result: an error, the recorded calls, the listener registry and the plugin
 * internals. Each list starts with the init script, ahead of the listen scripts, and emits come
 * last. The final test needs no node and looks at the scripts attached to a created web view
 * instead.
 */
#include "../app/test_app.h"

#include "event/scripts.h"
#include "windowing/window_creation.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace orvane::embedded {
// Without `extern` a const at namespace scope would have internal linkage and need an initializer
// here, instead of naming the one the program links in.
extern const std::string_view event_init_js;
} // namespace orvane::embedded

using namespace orvane;
using namespace orvane::event;
using nlohmann::json;

namespace {

// Runs tests/unit/event/node/event_scripts_driver.js over `scripts` in one fresh page
// context; skips the test when node is missing.
json run_in_page(const std::vector<std::string>& scripts) {
    // The process id keeps test processes running at the same time out of each other's directory.
    // Calls within one process reuse the path in turn, since each call removes it after the driver
    // has ended.
    auto dir = std::filesystem::temp_directory_path() / ("orvane-event-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto input = dir / "input.json";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // node opens the file.
    std::ofstream(input) << json{{"scripts", scripts}}.dump();
    // Standard error is merged into the output so that a node failure ends up in the exception
    // text below. It also means that stray warnings next to the JSON make the parse fail.
    std::string command = "node \"" ORVANE_SOURCE_DIR "/tests/unit/event/node/event_scripts_driver.js\" \"" +
                          input.string() + "\" 2>&1";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buffer{};
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), n);
        ::pclose(pipe);
    }
    std::filesystem::remove_all(dir);
    // With exceptions turned off, bad input gives a discarded value, so the raw output can be
    // reported. A failed popen takes the same way out, because an empty string is not a JSON
    // document.
    auto result = json::parse(output, nullptr, false);
    if (result.is_discarded())
        throw std::runtime_error("the node driver did not report results:\n" + output);
    return result;
}

bool have_node() {
    // The static makes the shell run once per process; later calls reuse the answer.
    static const bool found = std::system("node --version > /dev/null 2>&1") == 0;
    return found;
}

} // namespace

TEST(EventScripts, the_emit_script_hands_event_payload_and_ids_to_the_dispatch_function) {
    std::vector<EventId> ids = {3, 17};
    // The payload is inserted as JSON source and not as a quoted string, so the page gets an
    // object. The ids become a JavaScript array, here [3,17].
    EXPECT_EQ(emit_script("vossa://resize", R"({"height":2,"width":1})", ids),
              "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn && "
              "fn({event: 'vossa://resize', payload: {\"height\":2,\"width\":1}}, [3,17]) })()");
    EXPECT_EQ(emit_script("", "null", {}),
              "(function () { const fn = window['__internal_unstable_listeners_function_id__']; fn && "
              "fn({event: '', payload: null}, []) })()");
}

TEST(EventScripts, the_listen_script_fills_every_placeholder) {
    // 4294967295 is the largest unsigned 32-bit number; printed through a signed type it would
    // come out as -1.
    auto script = listen_script("ping", EventTarget::webview_window("main"), 4294967295u, 12);
    EXPECT_EQ(script.find("__RAW_"), std::string::npos) << script;
    EXPECT_NE(script.find(R"({"kind":"WebviewWindow","label":"main"})"), std::string::npos);
    EXPECT_NE(script.find("4294967295"), std::string::npos);
    EXPECT_TRUE(script.starts_with("(function () {")) << script;
    EXPECT_TRUE(script.ends_with("})()")) << script;
}

TEST(EventScripts, listen_then_emit_runs_the_named_listeners_in_a_page) {
    if (!have_node())
        GTEST_SKIP() << "node is not installed";
    // The emit names 6 before 5, and handler 222 is expected before 111, so calls follow the id
    // list and not the order of registration. Emitting "other" with no ids runs nothing although
    // id 7 listens to it, and an event without listeners must not raise an error.
    auto result = run_in_page({
        std::string(embedded::event_init_js),
        listen_script("vossa://resize", EventTarget::webview_window("main"), 111, 5),
        listen_script("vossa://resize", EventTarget::any(), 222, 6),
        listen_script("other", EventTarget::app(), 333, 7),
        emit_script("vossa://resize", R"({"height":768,"width":1024})", std::vector<EventId>{6, 5, 99}),
        emit_script("other", "null", std::vector<EventId>{}),
        emit_script("never-listened", "1", std::vector<EventId>{7}),
    });
    ASSERT_EQ(result["error"], nullptr) << result.dump();
    json payload = {{"height", 768}, {"width", 1024}};
    EXPECT_EQ(
        result["calls"],
        (json::array(
            {json::array({"run", 222, {{"event", "vossa://resize"}, {"payload", payload}, {"id", 6}}}),
             json::array({"run", 111, {{"event", "vossa://resize"}, {"payload", payload}, {"id", 5}}})})))
        << "an id the page does not know (99) is skipped silently";

    // The records are configurable, non-writable and non-enumerable.
    auto record = result["registry"]["vossa://resize"]["5"];
    // The extra parentheses are needed because the preprocessor would split the macro arguments at
    // the commas between braces.
    EXPECT_EQ(record["target"], (json{{"kind", "WebviewWindow"}, {"label", "main"}}));
    EXPECT_EQ(record["handlerId"], 111);
    EXPECT_EQ(record["configurable"], true);
    EXPECT_EQ(record["writable"], false);
    EXPECT_EQ(record["enumerable"], false);
}

TEST(EventScripts, the_plugin_script_offers_a_read_only_unregister_listener_function) {
    if (!have_node())
        GTEST_SKIP() << "node is not installed";
    // Plugin scripts are injected wrapped in a function, as here.
    auto plugin = "(function () { " + event_plugin_script() + " })();";
    // Only the pair ('ping', 1) was registered, so one unregister call with its handler 4242 is
    // expected. The unknown id 2 and the unknown event 'pong' must add neither a call nor an
    // error.
    auto result = run_in_page({
        std::string(embedded::event_init_js),
        plugin,
        listen_script("ping", EventTarget::any(), 4242, 1),
        "window.__VOSSA_EVENT_PLUGIN_INTERNALS__.unregisterListener('ping', 1)",
        "window.__VOSSA_EVENT_PLUGIN_INTERNALS__.unregisterListener('ping', 2)",
        "window.__VOSSA_EVENT_PLUGIN_INTERNALS__.unregisterListener('pong', 1)",
    });
    ASSERT_EQ(result["error"], nullptr) << result.dump();
    EXPECT_EQ(result["calls"], json::parse(R"([["unregister", 4242]])"));
    EXPECT_EQ(result["internals"], (json{{"writable", false},
                                         {"configurable", false},
                                         {"frozen", true},
                                         {"members", {"unregisterListener"}}}));
}

TEST(EventScripts, the_event_plugin_script_is_injected_into_the_page_main_frame_only) {
    orvane::testing::TestShell shell{orvane::testing::context_with_windows({})};
    WindowConfig main;
    main.url = WebviewUrl::external("http://localhost:3000/");
    ASSERT_TRUE(create_window(shell.handle(), main));
    auto* view = shell.platform.webviews().front();
    auto wrapped = "(function () { " + event_plugin_script() + " })();";
    // Counting, rather than searching, makes a second injection fail too. The source is compared
    // whole, so the wrapper text above has to match the injected one byte for byte.
    size_t found = 0;
    for (const auto& s : view->attributes().user_scripts)
        found += s.source == wrapped && s.main_frame_only;
    EXPECT_EQ(found, 1u);
}

/*
 * Checks the list of scripts that assemble_page_scripts builds for a page, first as text and then
 * by running it in node. The text tests start from inputs(), change the fields they need, and look
 * at positions or substrings of the result. The node tests share one run: the suite set-up writes
 * two assembled lists to a temporary JSON file, starts the driver on it, and keeps a map from
 * scenario name to outcome that each test queries. Without node those tests are skipped; when the
 * driver does not print a JSON object they fail and show its output.
 */
#include "ipc/ipc_script.h"
#include "ipc/page_scripts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvane::embedded {
// A const object at namespace scope has internal linkage unless it is declared extern, so the
// sources that define these must give them external linkage too, or the test does not link.
extern const std::string_view window_ipc_js;
extern const std::string_view bootstrap_js;
extern const std::string_view freeze_prototype_js;
} // namespace orvane::embedded

namespace orvane::ipc {
namespace {

using platform::UserScript;

// Rendered into the IPC script and also handed to the node driver. Its absence from the other
// scripts is checked as a plain substring, so it has to be text that none of them contains by
// chance.
constexpr std::string_view kInvokeKey = "Vk7#q:Zr)b<9w!xP2m@s";

// Rendered on first use and kept until the process ends, because PageScriptInputs stores a pointer
// to it; a string local to inputs() would dangle once that returns. A failed render throws and
// leaves the static uninitialised, so the next call tries again.
const std::string& ipc_script() {
    static const std::string script = [] {
        auto rendered = render_ipc_script(kInvokeKey);
        if (!rendered)
            throw std::runtime_error(rendered.error().message);
        return *rendered;
    }();
    return script;
}

// The result is returned by value, so a test can change labels or add scripts without affecting
// the others; only the rendered IPC script is shared.
PageScriptInputs inputs(bool freeze_prototype = false, bool use_https_scheme = false) {
    PageScriptInputs in;
    in.window_label = "main";
    in.webview_label = "main";
    in.freeze_prototype = freeze_prototype;
    in.use_https_scheme = use_https_scheme;
    in.ipc_script = &ipc_script();
    return in;
}

// Turns a failed assembly into an exception, which GoogleTest reports as a failure of the running
// test, so callers can index the list directly. A test that expects the failure has to call
// assemble_page_scripts itself.
std::vector<UserScript> assemble(const PageScriptInputs& in) {
    auto scripts = assemble_page_scripts(in);
    if (!scripts)
        throw std::runtime_error(scripts.error().message);
    return *scripts;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Positions in the assembled list. They hold while the fixed scripts keep their order: 0 window, 1
// bootstrap, 2 IPC, 3 metadata, 4 init wrapper. Plugin scripts start at 5.
constexpr size_t kMetadata = 3;
constexpr size_t kInitWrapper = 4;

TEST(PageScripts, are_assembled_in_injection_order_with_their_frame_flags) {
    auto in = inputs();
    in.plugin_scripts = {{"notify();", true}, {"links();", false}};
    in.webview_scripts = {{"own(1);", false}, {"own(2);", true}};
    in.zoom_hotkeys = true;
    in.zoom_hotkey_script = "zoom();";

    const auto scripts = assemble(in);

    // Five fixed scripts, two from plugins, two from the web view and one for zoom make ten. A
    // wrong count has to stop the test here, since the lines below index up to 9 without a bounds
    // check.
    ASSERT_EQ(scripts.size(), 10u);
    EXPECT_EQ(scripts[0].source, embedded::window_ipc_js);
    EXPECT_EQ(scripts[1].source, embedded::bootstrap_js);
    EXPECT_EQ(scripts[2].source, ipc_script());
    EXPECT_TRUE(contains(scripts[kMetadata].source, "'metadata'"));
    EXPECT_TRUE(contains(scripts[kInitWrapper].source, "'invoke'"));
    // Plugin scripts are wrapped in a function each, which keeps their const and var names out of
    // the page's global scope. The web view's own scripts at 7 and 8 are expected verbatim.
    EXPECT_EQ(scripts[5].source, "(function () { notify(); })();");
    EXPECT_EQ(scripts[6].source, "(function () { links(); })();");
    EXPECT_EQ(scripts[7].source, "own(1);");
    EXPECT_EQ(scripts[8].source, "own(2);");
    EXPECT_EQ(scripts[9].source, "zoom();");

    // Positions 6 and 7 are false because links() and own(1) were registered with false. The fixed
    // scripts and the zoom script take no flag from the inputs and are main frame only.
    const std::array<bool, 10> main_frame_only = {true, true,  true,  true, true,
                                                  true, false, false, true, true};
    for (size_t i = 0; i < scripts.size(); ++i)
        EXPECT_EQ(scripts[i].main_frame_only, main_frame_only[i]) << "position " << i;
}

TEST(PageScripts, add_the_zoom_hotkey_script_only_when_zoom_hotkeys_are_on) {
    auto in = inputs();
    in.webview_scripts = {{"own();", true}};
    // The script text is set in both halves, so the flag alone decides whether it is added. When
    // it is, it comes after the web view's own scripts.
    in.zoom_hotkey_script = "zoom();";
    EXPECT_EQ(assemble(in).back().source, "own();");

    in.zoom_hotkeys = true;
    EXPECT_EQ(assemble(in).back().source, "zoom();");
}

TEST(PageScripts, init_wrapper_holds_freeze_pattern_ipc_pattern_core_and_events_in_that_order) {
    const auto wrapper = assemble(inputs(true))[kInitWrapper].source;
    const std::array<std::string_view, 5> markers = {
        "Object.freeze(Object.prototype)", "__vossaDeepFreeze", "Vossa IPC did not find a Vossa Pattern",
        "function convertFileSrc", "__internal_unstable_listeners_function_id__"};
    // Each find starts from the beginning, so it is the first occurrence of a marker that must lie
    // behind the first occurrence of the one before. The comparison is strict, so the first marker
    // may not sit at offset 0 either.
    size_t previous = 0;
    for (auto marker : markers) {
        const size_t at = wrapper.find(marker);
        // Has to end the test on a missing marker: npos is the largest size_t and would pass the
        // order check below.
        ASSERT_NE(at, std::string::npos) << marker;
        EXPECT_GT(at, previous) << marker;
        previous = at;
    }
}

// With the flag on, the whole embedded script must be in the wrapper. With it off, a single
// telling statement is searched for in every script, so a freeze placed elsewhere or worded
// differently around it is caught too.
TEST(PageScripts, freeze_prototype_script_is_present_only_with_the_freeze_flag) {
    EXPECT_TRUE(contains(assemble(inputs(true))[kInitWrapper].source, embedded::freeze_prototype_js));
    for (const auto& script : assemble(inputs(false)))
        EXPECT_FALSE(contains(script.source, "Object.freeze(Object.prototype)"));
}

TEST(PageScripts, fill_every_placeholder_with_the_values_of_the_flags) {
    struct Flags {
        bool freeze;
        bool https;
    };
    // Goes through all four combinations, since a placeholder could be left unfilled in only one
    // of them.
    for (auto [freeze, https] :
         {Flags{false, false}, Flags{false, true}, Flags{true, false}, Flags{true, true}}) {
        const auto scripts = assemble(inputs(freeze, https));
        for (size_t i = 0; i < scripts.size(); ++i) {
            EXPECT_FALSE(contains(scripts[i].source, "__TEMPLATE_")) << "position " << i;
            EXPECT_FALSE(contains(scripts[i].source, "__RAW_")) << "position " << i;
        }
        const auto& wrapper = scripts[kInitWrapper].source;
        // Values reach the page as JSON text inside a single-quoted JavaScript literal, so the
        // string http is expected with double quotes inside single ones.
        EXPECT_TRUE(contains(wrapper, R"(JSON.parse('{"pattern":"brownfield"}'))"));
        EXPECT_TRUE(contains(wrapper, R"(const isolationOrigin = JSON.parse('""'))"));
        EXPECT_TRUE(contains(wrapper, R"(const osName = JSON.parse('"macos"'))"));
        EXPECT_TRUE(contains(wrapper, https ? R"(JSON.parse('"https"'))" : R"(JSON.parse('"http"'))"));
    }
}

TEST(PageScripts, carry_the_invoke_key_only_in_the_ipc_initialization_script) {
    const auto scripts = assemble(inputs(true, true));
    // Asserted first because the loop proves something only if the key appears in this literal
    // form; were it escaped here, the search in the other scripts could miss it as well.
    ASSERT_TRUE(contains(scripts[2].source, kInvokeKey));
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (i != 2) {
            EXPECT_FALSE(contains(scripts[i].source, kInvokeKey)) << "position " << i;
        }
    }
}

TEST(PageScripts, write_labels_as_json_strings_in_the_metadata_script) {
    struct Case {
        std::string label;
        std::string_view written;
    };
    // The written forms are raw strings: the last one holds a backslash and the letter n, while
    // its label holds a real line break. An apostrophe stays as it is because the metadata script
    // uses double-quoted literals.
    const Case cases[] = {
        {"main", R"("main")"},
        {R"(a"b)", R"("a\"b")"},
        {R"(back\slash)", R"("back\\slash")"},
        {"it's", R"("it's")"},
        {"line\nbreak", R"("line\nbreak")"},
    };
    for (const auto& [label, written] : cases) {
        auto in = inputs();
        in.window_label = label;
        in.webview_label = label + "-view";
        const auto metadata = assemble(in)[kMetadata].source;
        EXPECT_TRUE(contains(metadata, "currentWindow: { label: " + std::string(written) + " }")) << metadata;
        // Drops the closing quote, then adds the suffix and a new quote, so "main" becomes
        // "main-view" with the escapes in between untouched.
        const std::string view_label = std::string(written.substr(0, written.size() - 1)) + "-view\"";
        EXPECT_TRUE(contains(metadata, "currentWebview: { label: " + view_label + " }")) << metadata;
        EXPECT_FALSE(contains(metadata, "JSON.parse")) << metadata;
    }
}

TEST(PageScripts, fail_without_a_list_when_a_label_cannot_be_serialised) {
    auto in = inputs();
    // The byte 0xff never occurs in valid UTF-8, so this label has no JSON form. The whole
    // assembly must fail rather than return a list without its metadata.
    in.webview_label = "bad\xff";
    EXPECT_FALSE(assemble_page_scripts(in).has_value());
}

// ---- behaviour in a JavaScript engine ------------------------------------------------------

// Runs tests/unit/ipc/node/page_scripts_driver.js once over the assembled scripts; each
// test then reads the outcome of its scenario.
class PageScriptsInNode : public ::testing::Test {
  protected:
    // GoogleTest calls this once before the first test of the suite. Problems are only recorded
    // here, in s_skip_reason or s_driver_failure; expect_scenario reports them in each test.
    static void SetUpTestSuite() {
        if (std::system("node --version > /dev/null 2>&1") != 0) {
            s_skip_reason = "node is not installed";
            return;
        }
        auto plain = inputs();
        // Both kinds of quotes, a backslash and a non-ASCII letter, so that the escaping is tried
        // by a real JavaScript parser and not only compared as text.
        plain.window_label = "main \"quoted\" \\ 'apos' é";
        plain.webview_label = "view\\\"";
        // A plugin script sees the complete runtime and keeps its names to itself.
        plain.plugin_scripts = {{"const probe = typeof window.__VOSSA_INTERNALS__.invoke; "
                                 "Object.defineProperty(window.__VOSSA_INTERNALS__.plugins, 'probe', "
                                 "{ value: probe })",
                                 true}};
        // nlohmann::json turns a braced list into an object when each element is a pair that
        // starts with a string, which is why the nested "scripts" value becomes an object with two
        // lists.
        nlohmann::json input = {
            {"invokeKey", kInvokeKey},
            {"windowLabel", plain.window_label},
            {"webviewLabel", plain.webview_label},
            {"scripts", {{"default", sources(assemble(plain))}, {"frozen", sources(assemble(inputs(true)))}}},
        };
        // The process id keeps test processes that run at the same time from writing to the same
        // file.
        const auto path = std::filesystem::temp_directory_path() /
                          ("orvane_page_scripts_" + std::to_string(::getpid()) + ".json");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before node opens it.
        std::ofstream(path) << input.dump();

        // Standard error joins the same pipe, so a stack trace ends up in the failure text. It
        // also means that anything printed beside the JSON object makes the parse below fail.
        const std::string command = "node \"" ORVANE_SOURCE_DIR
                                    "/tests/unit/ipc/node/page_scripts_driver.js\" \"" +
                                    path.string() + "\" 2>&1";
        std::string output;
        // Reads to the end of the stream before pclose waits for node, so the driver cannot block
        // on a full pipe. Its exit status is not used. If popen fails, output stays empty and is
        // handled below as a driver failure.
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            std::array<char, 4096> buffer;
            size_t n;
            while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
                output.append(buffer.data(), n);
            ::pclose(pipe);
        }
        std::filesystem::remove(path);

        // The last argument turns exceptions off, so malformed or empty text yields a discarded
        // value instead of a throw.
        auto results = nlohmann::json::parse(output, nullptr, false);
        if (results.is_discarded() || !results.is_object()) {
            s_driver_failure = "the node driver did not report results:\n" + output;
            return;
        }
        // Outcomes must be strings, as get throws on other types. Anything but "ok" is shown in
        // the failure of the test that asks for it.
        for (const auto& [name, outcome] : results.items())
            s_results[name] = outcome.get<std::string>();
    }

    static std::vector<std::string> sources(const std::vector<UserScript>& scripts) {
        std::vector<std::string> out;
        for (const auto& script : scripts)
            out.push_back(script.source);
        return out;
    }

    // The skip and the assertions return from this function only, so a test should have nothing
    // after the call that depends on it. An unknown name fails, so a scenario renamed in the
    // driver cannot go unnoticed.
    void expect_scenario(const std::string& name) {
        if (!s_skip_reason.empty())
            GTEST_SKIP() << s_skip_reason;
        ASSERT_TRUE(s_driver_failure.empty()) << s_driver_failure;
        auto found = s_results.find(name);
        ASSERT_NE(found, s_results.end()) << "the node driver has no scenario " << name;
        EXPECT_EQ(found->second, "ok") << name;
    }

    // Static because GoogleTest makes a new fixture object for each test, while the set-up runs
    // without one. Written only during the set-up.
    static inline std::string s_skip_reason;
    static inline std::string s_driver_failure;
    static inline std::map<std::string, std::string> s_results;
};

TEST_F(PageScriptsInNode, define_globals_that_are_read_only_and_not_enumerable) {
    expect_scenario("globals-are-read-only-and-hidden");
}

TEST_F(PageScriptsInNode, give_the_page_its_labels_back_unchanged) {
    expect_scenario("metadata-reads-back-the-labels");
}

TEST_F(PageScriptsInNode, run_plugin_scripts_after_the_runtime_inside_their_own_function) {
    expect_scenario("plugin-scripts-run-wrapped-after-the-core");
}

TEST_F(PageScriptsInNode, convert_file_paths_to_localhost_urls_of_a_scheme) {
    expect_scenario("convert-file-src-builds-localhost-urls");
}

TEST_F(PageScriptsInNode, invoke_with_a_command_only_posts_an_empty_object_with_the_transport_headers) {
    expect_scenario("invoke-with-a-command-only-sends-an-empty-object");
}

TEST_F(PageScriptsInNode, reject_the_promise_with_the_body_of_an_error_response) {
    expect_scenario("an-error-response-rejects-with-the-body");
}

TEST_F(PageScriptsInNode, read_the_response_body_by_the_first_listed_content_type) {
    expect_scenario("response-bodies-are-read-by-the-first-content-type");
}

TEST_F(PageScriptsInNode, send_array_and_binary_payloads_unchanged_as_octet_stream) {
    expect_scenario("array-and-binary-payloads-go-as-octet-stream");
}

TEST_F(PageScriptsInNode, encode_bytes_maps_and_ipc_key_objects_at_any_depth_of_a_json_payload) {
    expect_scenario("json-payloads-convert-binary-maps-and-ipc-keys-at-any-depth");
}

TEST_F(PageScriptsInNode, write_json_payloads_exactly_as_json_stringify_with_the_replacer) {
    expect_scenario("json-text-is-that-of-json-stringify-with-the-replacer");
}

TEST_F(PageScriptsInNode, keep_caller_headers_but_let_the_transport_headers_win) {
    expect_scenario("caller-headers-are-sent-but-transport-headers-win");
}

TEST_F(PageScriptsInNode, fall_back_to_post_message_for_good_after_one_fetch_failure) {
    expect_scenario("a-fetch-failure-warns-once-and-moves-to-post-message");
}

TEST_F(PageScriptsInNode, reject_a_call_whose_fetch_the_page_cancelled_by_leaving_without_sending_it_again) {
    expect_scenario("a-fetch-cancelled-by-leaving-the-page-is-rejected-and-not-sent-again");
}

TEST_F(PageScriptsInNode, fall_back_to_post_message_when_a_body_cannot_be_read) {
    expect_scenario("an-unreadable-body-also-moves-to-post-message");
}

TEST_F(PageScriptsInNode, warn_about_unknown_callback_ids_and_drop_once_callbacks_after_one_run) {
    expect_scenario("run-callback-of-an-unknown-id-warns");
}

TEST_F(PageScriptsInNode, dispatch_events_to_the_handlers_of_known_listener_ids_only) {
    expect_scenario("event-dispatch-runs-the-handlers-of-known-listener-ids");
}

TEST_F(PageScriptsInNode, queue_calls_made_before_ipc_exists_and_send_them_in_order_once_it_does) {
    expect_scenario("invoke-queues-calls-until-ipc-exists");
}

TEST_F(PageScriptsInNode, leave_object_prototype_extensible_without_the_freeze_flag) {
    expect_scenario("object-prototype-stays-extensible-without-the-freeze-flag");
}

TEST_F(PageScriptsInNode, freeze_object_prototype_with_the_freeze_flag) {
    expect_scenario("object-prototype-is-frozen-with-the-freeze-flag");
}

} // namespace
} // namespace orvane::ipc

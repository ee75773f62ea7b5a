/*
 * Follows a channel from the reference string a page passes, through the scripts sent back, to the
 * end marker. Small messages are written straight into an evaluated script; large ones are parked
 * in a shared queue under a data id, and the script tells the page to fetch them. Copies of a
 * channel share one index counter, and dropping the last copy sends the end marker, so the scopes
 * in these tests decide when a script appears. Scripts sent from other threads wait until the main
 * thread runs its loop. The fixture supplies an app with one page and helpers that play the page's
 * side of a fetch.
 */
#include "../app/page_call.h"

#include "ipc/args.h"
#include "ipc/channel.h"
#include "manager/window_manager.h"
#include "windowing/window_creation.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

using namespace orvane;
using namespace orvane::ipc;
using namespace orvane::testing;
namespace pf = orvane::platform;
namespace hl = orvane::platform::headless;
using nlohmann::json;

namespace {

constexpr const char* kKey = kTestInvokeKey;

// A granted test plugin (named "notification", which the shipped grants allow on the
// local page) whose "notify" command sends each element of "messages" over "onEvent";
// strings starting with "bytes:" go as raw bytes.
std::shared_ptr<Plugin> streaming_plugin() {
    // The channel lives in the handler's scope, so it is dropped when the handler returns, after
    // the messages have been sent and the call has been resolved. That puts the end marker last.
    return PluginBuilder("notification")
        .invoke_handler([](Invoke& invoke) {
            // Returning false reports the command as not handled; the paths below return true even
            // when they reject, because they have answered the call.
            if (invoke.command != "notify")
                return false;
            auto channel = channel_arg(invoke, "onEvent");
            if (!channel) {
                invoke.resolver.reject(channel.error());
                return true;
            }
            // The result is an optional inside a Result, and both are unwrapped to an empty list.
            // Missing or unreadable messages thus lead to a channel that just ends.
            auto messages = optional_arg<std::vector<json>>(invoke, "messages");
            for (const auto& m : messages.value_or(std::nullopt).value_or(std::vector<json>{})) {
                if (m.is_string() && m.get<std::string>().starts_with("bytes:"))
                    (void)channel->send_raw(m.get<std::string>().substr(6));
                else
                    (void)channel->send(m);
            }
            invoke.resolver.resolve(nullptr);
            return true;
        })
        .build();
}

using Answer = SchemeAnswer;

// Opens one window on the page the shipped grants cover and keeps a pointer to its headless web
// view. The pointer does not own the view, so tests that destroy the window must not use it, or
// scripts(), afterwards.
struct ChannelFixture : ::testing::Test {
    TestShell shell{context_with_windows({}), {streaming_plugin()}};
    AppHandle app = shell.handle();
    hl::HeadlessWebView* view = nullptr;

    // The window is created without setting a label and is then looked up as "main". The cast
    // relies on the test shell running on the headless platform.
    ChannelFixture() {
        WindowConfig main;
        main.url = WebviewUrl::external("http://localhost:3000/");
        EXPECT_TRUE(create_window(app, main));
        view = static_cast<hl::HeadlessWebView*>(webview_table(app).native("main"));
    }

    WebviewRef main_webview() const { return {app, "main", "main"}; }

    // Builds a call by hand, without going through dispatch or grants. The bare command name is
    // what the error messages quote; the prefixed one is the full name.
    Invoke invoke_with(json body, std::string command = "notify") const {
        return Invoke{main_webview(),
                      command,
                      "plugin:notification|" + command,
                      CallBody{std::move(body)},
                      {},
                      {},
                      Resolver(main_webview(), command, 1, 2, nullptr)};
    }

    // Goes through the same argument parsing as a real command, so id 7 becomes "__CHANNEL__:7". A
    // failure throws, since ASSERT macros cannot be used in a function that returns a value.
    PageChannel channel(uint32_t id = 7) const {
        auto c = channel_arg(invoke_with({{"onEvent", "__CHANNEL__:" + std::to_string(id)}}), "onEvent");
        if (!c)
            throw std::runtime_error(c.error().message);
        return *c;
    }

    std::shared_ptr<ChannelDataIpcQueue> queue() const { return app.state<ChannelDataIpcQueue>(); }

    // A reference to the view's own list, so it shows scripts added later; copy a text before
    // causing more scripts if it has to last.
    const std::vector<std::string>& scripts() const { return view->evaluated_scripts(); }

    // A POST on the "ipc" scheme from the local page; `headers` are added to the usual ones.
    Answer scheme_call(const std::string& cmd, std::vector<pf::Header> extra = {}, CallBody body = RawBytes{},
                       std::string origin = "http://localhost:3000", std::string webview = "main") {
        return orvane::testing::scheme_call(
            app, {cmd, std::move(body), std::move(origin), std::move(webview), kKey, std::move(extra)});
    }

    // The header name can be changed so that a test can try another spelling of its case.
    Answer fetch(std::string id_header_value, std::string header_name = "Vossa-Channel-Id") {
        return scheme_call("plugin:__VOSSA_CHANNEL__|fetch",
                           {{std::move(header_name), std::move(id_header_value)}});
    }
};

// The data id a fetch script asks for.
std::optional<std::string> fetched_id(const std::string& script) {
    // Empty for scripts that carry their message inline, which is how the tests tell parked
    // payloads from evaluated ones.
    static const std::regex kFetch(R"('Vossa-Channel-Id': '(\d+)')");
    std::smatch m;
    if (!std::regex_search(script, m, kFetch))
        return std::nullopt;
    return m[1].str();
}

// The index a delivery or end script carries.
std::optional<uint64_t> index_of(const std::string& script) {
    // The closing brackets are part of the pattern so that it finds the index at the end of the
    // call. In a fetch script "index: 2 }))" gives 2, and an end script "index: 3 })" gives 3.
    static const std::regex kIndex(R"(index: (\d+) \}\)+)");
    std::smatch m;
    if (!std::regex_search(script, m, kIndex))
        return std::nullopt;
    return std::stoull(m[1].str());
}

// A JSON string document of exactly `size` bytes.
std::string json_text_of_size(size_t size) {
    // The two quotes count towards the size, so 8192 gives 8190 letters. Sizes below 2 would wrap
    // around in the unsigned subtraction.
    return "\"" + std::string(size - 2, 'x') + "\"";
}

} // namespace

// ---- references -------------------------------------------------------------------------

TEST(ChannelReference, accepts_unsigned_32_bit_ids_and_names_the_two_kinds_of_failure) {
    // An `id` that is set means the reference must parse; otherwise `error` holds the expected
    // text.
    struct Case {
        std::string_view text;
        std::optional<uint32_t> id;
        std::string_view error;
    };
    // The colon belongs to the prefix: without it the string is wrong, and with it a bad number is
    // a wrong id. One plus sign is accepted, and 4294967296 is one more than 32 bits can hold.
    const Case cases[] = {
        {"__CHANNEL__:4294967295", 4294967295u, ""},
        {"__CHANNEL__:0", 0u, ""},
        {"__CHANNEL__:+17", 17u, ""},
        {"__CHANNEL__:", std::nullopt, "invalid channel ID"},
        {"__CHANNEL__:-1", std::nullopt, "invalid channel ID"},
        {"__CHANNEL__:+", std::nullopt, "invalid channel ID"},
        {"__CHANNEL__:-", std::nullopt, "invalid channel ID"},
        {"__CHANNEL__:4294967296", std::nullopt, "invalid channel ID"},
        {"__CHANNEL__:12a", std::nullopt, "invalid channel ID"},
        {"__CHANNEL__: 1", std::nullopt, "invalid channel ID"},
        {"__CHANNEL__:++1", std::nullopt, "invalid channel ID"},
        {"__CHANNEL__", std::nullopt, "invalid channel string"},
        {"__CHANNEL__1", std::nullopt, "invalid channel string"},
        {"__channel__:1", std::nullopt, "invalid channel string"},
        {"x__CHANNEL__:1", std::nullopt, "invalid channel string"},
        {"", std::nullopt, "invalid channel string"},
    };
    for (const auto& c : cases) {
        auto id = parse_channel_reference(c.text);
        if (c.id) {
            ASSERT_TRUE(id) << c.text << ": " << id.error().message;
            EXPECT_EQ(*id, *c.id) << c.text;
        } else {
            ASSERT_FALSE(id) << c.text;
            EXPECT_EQ(id.error().message, c.error) << c.text;
        }
    }
}

TEST_F(ChannelFixture, a_bad_channel_argument_is_reported_as_invalid_args_of_the_command) {
    struct Case {
        json body;
        std::string error;
    };
    // The reader's message is wrapped with the argument and command names, for a missing key and a
    // wrong type as well as for a bad reference.
    const Case cases[] = {
        {{{"onEvent", "__CHANNEL__"}}, "invalid args `onEvent` for command `notify`: invalid channel string"},
        {{{"onEvent", "__CHANNEL__:-4"}}, "invalid args `onEvent` for command `notify`: invalid channel ID"},
        {json::object(),
         "invalid args `onEvent` for command `notify`: command notify missing required key onEvent"},
        {{{"onEvent", 5}},
         "invalid args `onEvent` for command `notify`: invalid type: integer `5`, expected a string"},
    };
    for (const auto& c : cases) {
        auto channel = channel_arg(invoke_with(c.body), "onEvent");
        ASSERT_FALSE(channel) << c.body;
        EXPECT_EQ(channel.error().message, c.error) << c.body;
    }
    // Absence is a success that holds no channel. A value that is present but malformed still
    // fails, so a page's mistake is not taken for "no channel".
    auto absent = optional_channel_arg(invoke_with(json::object()), "onEvent");
    ASSERT_TRUE(absent);
    EXPECT_FALSE(*absent);
    auto bad = optional_channel_arg(invoke_with({{"onEvent", "__CHANNEL__:x"}}), "onEvent");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "invalid args `onEvent` for command `notify`: invalid channel ID");
}

// ---- what the page is sent --------------------------------------------------------------

TEST(ChannelScripts, have_the_exact_texts_the_page_runtime_expects) {
    EXPECT_EQ(channel_json_script(4294967295u, 3, R"({"a":[1,"b"]})"),
              R"(window.__VOSSA_INTERNALS__.runCallback(4294967295, { message: {"a":[1,"b"]}, index: 3 }))");
    // The length is given because the text starts with a zero byte, at which a plain literal would
    // end. The byte 0xff must come out as 255, not as a negative number.
    EXPECT_EQ(
        channel_bytes_script(9, 0, std::string("\x00\x01\xff", 3)),
        "window.__VOSSA_INTERNALS__.runCallback(9, { message: new Uint8Array([0,1,255]).buffer, index: 0 })");
    EXPECT_EQ(channel_bytes_script(9, 1, ""),
              "window.__VOSSA_INTERNALS__.runCallback(9, { message: new Uint8Array([]).buffer, index: 1 })");
    // The index is written into the script that runs the callback after the fetch, so an answer
    // that arrives late still carries its own place in the sequence.
    EXPECT_EQ(
        channel_fetch_script(9, 2, 4294967295u),
        "window.__VOSSA_INTERNALS__.invoke('plugin:__VOSSA_CHANNEL__|fetch', null, { headers: { "
        "'Vossa-Channel-Id': '4294967295' } }).then((response) => "
        "window.__VOSSA_INTERNALS__.runCallback(9, { message: response, index: 2 })).catch(console.error)");
    EXPECT_EQ(channel_end_script(9, 3), "window.__VOSSA_INTERNALS__.runCallback(9, { end: true, index: 3 })");
}

TEST(ChannelScripts, insert_payloads_that_look_like_placeholders_unchanged) {
    // The payload holds the placeholder names themselves. Filling the placeholders after inserting
    // the payload would rewrite the message, so only the real index and callback may be replaced.
    EXPECT_EQ(
        channel_json_script(1, 0, R"(["__RAW_index__","__RAW_callback__"])"),
        R"(window.__VOSSA_INTERNALS__.runCallback(1, { message: ["__RAW_index__","__RAW_callback__"], index: 0 }))");
}

TEST_F(ChannelFixture, evaluates_small_payloads_and_parks_payloads_at_the_thresholds) {
    struct Case {
        std::string name;
        ReplyBody body;
        bool parked;
    };
    // Each threshold is tested on both sides: JSON is parked from 8192 bytes and raw bytes from
    // 1024. Empty bytes are a message of their own and are sent inline.
    const Case cases[] = {
        {"JSON of 8191 bytes", JsonText{json_text_of_size(8191)}, false},
        {"JSON of 8192 bytes", JsonText{json_text_of_size(8192)}, true},
        {"bytes: 1023", RawBytes{std::string(1023, '\x07')}, false},
        {"bytes: 1024", RawBytes{std::string(1024, '\x07')}, true},
        {"empty bytes", RawBytes{""}, false},
    };
    for (const auto& c : cases) {
        // A new channel for each case makes the expected index 0 every time. It is dropped at the
        // end of the round and adds an end marker, which is why the counts are taken after it is
        // created and the last script is read while it is alive.
        auto ch = channel(7);
        size_t before = scripts().size();
        // Nothing is fetched here, so parked bodies pile up from case to case and only the
        // difference can be checked.
        size_t parked_before = queue()->size();
        ASSERT_TRUE(ch.send_body(c.body)) << c.name;
        ASSERT_EQ(scripts().size(), before + 1) << c.name;
        const std::string& script = scripts().back();
        if (c.parked) {
            EXPECT_TRUE(fetched_id(script)) << c.name << ": " << script.substr(0, 120);
            EXPECT_EQ(queue()->size(), parked_before + 1) << c.name;
        } else if (auto* text = std::get_if<JsonText>(&c.body)) {
            EXPECT_EQ(script, channel_json_script(7, 0, text->text)) << c.name;
            EXPECT_EQ(queue()->size(), parked_before) << c.name;
        } else {
            EXPECT_EQ(script, channel_bytes_script(7, 0, std::get<RawBytes>(c.body).bytes)) << c.name;
            EXPECT_EQ(queue()->size(), parked_before) << c.name;
        }
    }
}

// ---- indices and the end marker -----------------------------------------------------------

TEST_F(ChannelFixture, copies_share_one_index_and_the_last_one_sends_the_end_marker_once) {
    {
        auto first = channel(5);
        ASSERT_TRUE(first.send(json{{"n", 0}}));
        {
            PageChannel second = first;
            ASSERT_TRUE(second.send(json{{"n", 1}}));
        }
        EXPECT_EQ(scripts().size(), 2u) << "dropping one copy must not end the channel";
        // Moving hands over the share instead of adding one, so the emptied `first` must not send
        // a second end marker when the scope closes.
        auto third = std::move(first);
        ASSERT_TRUE(third.send_raw("\x01"));
    }
    // Three messages, sent through three different objects, plus the end marker that `third`
    // triggers on leaving the scope.
    ASSERT_EQ(scripts().size(), 4u);
    EXPECT_EQ(scripts()[0], R"(window.__VOSSA_INTERNALS__.runCallback(5, { message: {"n":0}, index: 0 }))");
    EXPECT_EQ(scripts()[1], R"(window.__VOSSA_INTERNALS__.runCallback(5, { message: {"n":1}, index: 1 }))");
    EXPECT_EQ(scripts()[2],
              "window.__VOSSA_INTERNALS__.runCallback(5, { message: new Uint8Array([1]).buffer, index: 2 })");
    EXPECT_EQ(scripts()[3], "window.__VOSSA_INTERNALS__.runCallback(5, { end: true, index: 3 })");

    { auto unused = channel(6); }
    // A channel that sent nothing still ends, and its marker takes index 0, the first free one.
    ASSERT_EQ(scripts().size(), 5u);
    EXPECT_EQ(scripts()[4], "window.__VOSSA_INTERNALS__.runCallback(6, { end: true, index: 0 })");
}

TEST_F(ChannelFixture, a_command_streams_to_the_web_view_that_called_it_and_ends_when_it_lets_go) {
    // The third message loses its six-character "bytes:" prefix in the plugin and arrives as the
    // single byte 2. With the end marker that makes four scripts.
    auto answer =
        scheme_call("plugin:notification|notify", {},
                    json{{"onEvent", "__CHANNEL__:42"}, {"messages", {"a", {{"b", 1}}, "bytes:\x02"}}});
    ASSERT_TRUE(answer.arrived);
    EXPECT_EQ(answer.header("Vossa-Response"), "ok");
    ASSERT_EQ(scripts().size(), 4u);
    EXPECT_EQ(scripts()[0], R"(window.__VOSSA_INTERNALS__.runCallback(42, { message: "a", index: 0 }))");
    EXPECT_EQ(scripts()[1], R"(window.__VOSSA_INTERNALS__.runCallback(42, { message: {"b":1}, index: 1 }))");
    EXPECT_EQ(
        scripts()[2],
        "window.__VOSSA_INTERNALS__.runCallback(42, { message: new Uint8Array([2]).buffer, index: 2 })");
    EXPECT_EQ(scripts()[3], "window.__VOSSA_INTERNALS__.runCallback(42, { end: true, index: 3 })");

    auto bad = scheme_call("plugin:notification|notify", {}, json{{"onEvent", "__CHANNEL__"}});
    EXPECT_EQ(bad.header("Vossa-Response"), "error");
    // A rejection travels as a JSON string, so the expected text is dumped with its quotes.
    EXPECT_EQ(bad.response.body,
              json("invalid args `onEvent` for command `notify`: invalid channel string").dump());
}

TEST_F(ChannelFixture,
       concurrent_sends_from_workers_get_distinct_indices_and_reach_the_page_on_the_main_thread) {
    // 4 threads with 50 messages each send 200, so messages use the indices 0 to 199 and the end
    // marker gets 200.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50;
    {
        // The scope decides when the channel ends: each thread owns a copy, the joins wait for
        // those to go, and `shared` is then the last one left.
        auto shared = channel(3);
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([copy = shared, &failures, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    // Every fifth message is large enough to be parked.
                    auto sent = i % 5 == 0 ? copy.send_raw(std::string(2000, static_cast<char>(t)))
                                           : copy.send(json{{"t", t}, {"i", i}});
                    // The counter is atomic because the four threads share it; the check waits
                    // until they are joined.
                    if (!sent)
                        ++failures;
                }
            });
        }
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(failures.load(), 0);
        // The main loop has not run since the threads started, so the sends can only have been
        // queued.
        EXPECT_TRUE(scripts().empty()) << "scripts from other threads must wait for the main thread";
    }
    // The last copy was dropped here, on the main thread; the posted sends run now.
    ASSERT_TRUE(shell.platform.run_until([&] { return scripts().size() == kThreads * kPerThread + 1; }));
    // Runs whatever is still waiting after the expected 201 scripts, so a second end marker would
    // be noticed below.
    shell.platform.drain();

    std::set<uint64_t> indices;
    int ends = 0;
    for (const auto& script : scripts()) {
        auto index = index_of(script);
        ASSERT_TRUE(index) << script;
        if (script.find("{ end: true, index: ") != std::string::npos) {
            ++ends;
            EXPECT_EQ(*index, uint64_t{kThreads * kPerThread});
        } else {
            indices.insert(*index);
        }
    }
    EXPECT_EQ(ends, 1);
    // A set drops duplicates. 200 different unsigned numbers with 199 as the largest can only be 0
    // to 199, so there is no gap either. The order in which the scripts arrived is left open.
    EXPECT_EQ(indices.size(), size_t{kThreads * kPerThread});
    EXPECT_EQ(*indices.rbegin(), uint64_t{kThreads * kPerThread - 1});
    // Each thread parks at i = 0, 5, ... 45, which is 10 messages, and 40 for the four threads.
    EXPECT_EQ(queue()->size(), size_t{kThreads * kPerThread / 5});
}

TEST_F(ChannelFixture, sending_to_a_closed_web_view_fails_and_ending_it_is_harmless) {
    auto ch = channel(8);
    ASSERT_TRUE(ch.send(1));
    destroy_window(app, "main");
    // Lets pending work run before the table is checked for the destroyed view.
    shell.platform.drain();
    ASSERT_FALSE(webview_table(app).contains("main"));
    auto on_main = ch.send(2);
    ASSERT_FALSE(on_main);
    EXPECT_EQ(on_main.error().message, "failed to acquire webview reference");
    Result<void> on_worker;
    // Joined at once, so `on_worker` is written before it is read. The sending thread gets the
    // error itself, not just the main thread.
    std::thread([&] { on_worker = ch.send(3); }).join();
    ASSERT_FALSE(on_worker);
    EXPECT_EQ(on_worker.error().message, "failed to acquire webview reference");
}

TEST(ChannelLifetime, a_channel_that_outlives_its_app_neither_keeps_it_alive_nor_touches_it) {
    // Declared outside the block so that the channel outlives the shell, which is torn down at its
    // end.
    std::optional<PageChannel> survivor;
    std::weak_ptr<AppState> weak_app;
    {
        TestShell shell{context_with_windows({})};
        WindowConfig main;
        main.url = WebviewUrl::external("http://localhost:3000/");
        ASSERT_TRUE(create_window(shell.handle(), main));
        weak_app = shell.handle().internals().weak_from_this();
        survivor.emplace(WebviewRef{shell.handle(), "main", "main"}, 1,
                         shell.handle().state<ChannelDataIpcQueue>());
    }
    // The channel still exists at this point, so an expired pointer proves that it holds no owning
    // reference to the app state.
    EXPECT_TRUE(weak_app.expired());
    auto sent = survivor->send(1);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message, "failed to acquire webview reference");
    survivor.reset(); // the end marker has nowhere to go and is dropped
}

// ---- parking and fetching -------------------------------------------------------------------

TEST_F(ChannelFixture, parked_payloads_come_back_once_through_the_fetch_command_with_their_content_type) {
    // Both bodies are above their thresholds, 8192 for JSON and 1024 for bytes, so each is parked.
    const std::string big_json = json{{"data", std::string(9000, 'j')}}.dump();
    std::string big_bytes(70000, '\0');
    // 31 is odd, so i * 31 cut down to a byte runs through all 256 values. The body therefore
    // contains zero bytes and sequences that are not text, which must come back unchanged.
    for (size_t i = 0; i < big_bytes.size(); ++i)
        big_bytes[i] = static_cast<char>(i * 31);
    auto ch = channel(12);
    ASSERT_TRUE(ch.send_body(JsonText{big_json}));
    ASSERT_TRUE(ch.send_raw(big_bytes));
    ASSERT_EQ(scripts().size(), 2u);
    auto json_id = fetched_id(scripts()[0]);
    auto bytes_id = fetched_id(scripts()[1]);
    ASSERT_TRUE(json_id && bytes_id);
    // The callback id 12, the index 1 and the data id are three separate numbers; the data id
    // comes from the queue and not from the channel.
    EXPECT_EQ(scripts()[1], channel_fetch_script(12, 1, static_cast<uint32_t>(std::stoul(*bytes_id))));

    auto json_answer = fetch(*json_id);
    ASSERT_TRUE(json_answer.arrived);
    EXPECT_EQ(json_answer.header("Vossa-Response"), "ok");
    EXPECT_EQ(json_answer.header("Content-Type"), "application/json");
    EXPECT_EQ(json_answer.response.body, big_json);

    // Header names compare without regard to case.
    auto bytes_answer = fetch(*bytes_id, "vossa-channel-id");
    EXPECT_EQ(bytes_answer.header("Vossa-Response"), "ok");
    EXPECT_EQ(bytes_answer.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(bytes_answer.response.body, big_bytes);

    // The first fetch took the entries out of the queue, so asking again fails for both kinds of
    // body.
    for (const auto& id : {*json_id, *bytes_id}) {
        auto again = fetch(id);
        EXPECT_EQ(again.header("Vossa-Response"), "error");
        EXPECT_EQ(again.response.body, json("data not found").dump());
    }
    EXPECT_EQ(queue()->size(), 0u);
}

TEST_F(ChannelFixture, a_fetch_without_a_usable_id_header_is_rejected_and_leaves_the_data_parked) {
    auto ch = channel(1);
    ASSERT_TRUE(ch.send_raw(std::string(1024, 'b')));
    auto id = fetched_id(scripts().back());
    ASSERT_TRUE(id);

    auto missing = scheme_call("plugin:__VOSSA_CHANNEL__|fetch");
    ASSERT_TRUE(missing.arrived);
    EXPECT_EQ(missing.header("Vossa-Response"), "error");
    EXPECT_EQ(missing.response.body, json("missing channel id header").dump());

    // These are rejected as a whole instead of being read up to the first bad character. The
    // values include a number one too large for 32 bits and a byte outside ASCII, and they share
    // the text of a missing header.
    const std::string bad_values[] = {"", "-" + *id, "+", *id + "x", " " + *id, "4294967296", *id + "\x80"};
    for (const auto& value : bad_values) {
        auto answer = fetch(value);
        EXPECT_EQ(answer.response.body, json("missing channel id header").dump()) << value;
    }
    // This also proves that the rejected attempts above did not consume the parked body.
    EXPECT_EQ(fetch("+" + *id).header("Vossa-Response"), "ok") << "a leading plus is accepted";
}

TEST_F(ChannelFixture, a_fetch_on_the_message_path_reads_the_id_from_the_call_options) {
    auto ch = channel(1);
    ASSERT_TRUE(ch.send_raw(std::string(1030, '\x05')));
    auto id = fetched_id(scripts().back());
    ASSERT_TRUE(id);
    // The first round takes the data and answers on callback 30; the second finds nothing and
    // answers on the error callback 31.
    for (int round = 0; round < 2; ++round) {
        view->push_script_message(json{{"cmd", "plugin:__VOSSA_CHANNEL__|fetch"},
                                       {"callback", 30},
                                       {"error", 31},
                                       {"payload", nullptr},
                                       {"options", {{"headers", {{"Vossa-Channel-Id", *id}}}}},
                                       {"__VOSSA_INVOKE_KEY__", kKey}}
                                      .dump(),
                                  "http://localhost:3000/");
    }
    // One fetch script and two replies. The channel is still alive, so no end marker is among
    // them.
    ASSERT_EQ(scripts().size(), 3u);
    // On this path the bytes come back inside a script, as a JSON array with one number per byte,
    // unlike the raw body of a scheme answer.
    std::string numbers = "5";
    for (int i = 1; i < 1030; ++i)
        numbers += ",5";
    EXPECT_EQ(scripts()[1], "window.__VOSSA_INTERNALS__.runCallback(30, [" + numbers + "])");
    EXPECT_EQ(scripts()[2], R"(window.__VOSSA_INTERNALS__.runCallback(31, "data not found"))");
}

TEST_F(ChannelFixture, data_ids_wrap_after_the_largest_unsigned_32_bit_number) {
    // Starting the counter at its largest value makes the second id wrap to 0, which has to work
    // as an ordinary id.
    auto wrapping = std::make_shared<ChannelDataIpcQueue>(4294967295u);
    PageChannel ch(main_webview(), 2, wrapping);
    ASSERT_TRUE(ch.send_raw(std::string(1024, 'a')));
    ASSERT_TRUE(ch.send_raw(std::string(1024, 'b')));
    EXPECT_EQ(scripts()[0], channel_fetch_script(2, 0, 4294967295u));
    EXPECT_EQ(scripts()[1], channel_fetch_script(2, 1, 0));

    // Calls the fetch function directly, because this queue is separate from the app's own and a
    // scheme call from the page would not look in it.
    auto first = fetch_channel_data(*wrapping, "main", {{"Vossa-Channel-Id", "4294967295"}});
    ASSERT_TRUE(std::holds_alternative<CallOk>(first));
    EXPECT_EQ(std::get<RawBytes>(std::get<CallOk>(first).body).bytes, std::string(1024, 'a'));
    auto second = fetch_channel_data(*wrapping, "main", {{"Vossa-Channel-Id", "0"}});
    ASSERT_TRUE(std::holds_alternative<CallOk>(second));
    EXPECT_EQ(std::get<RawBytes>(std::get<CallOk>(second).body).bytes, std::string(1024, 'b'));
}

TEST_F(ChannelFixture, a_fetch_needs_no_grant_but_takes_only_what_was_sent_to_its_own_web_view) {
    WindowConfig other;
    other.label = "other";
    other.url = WebviewUrl::external("https://elsewhere.example/");
    ASSERT_TRUE(create_window(app, other));
    auto ch = channel(1);
    ASSERT_TRUE(ch.send_raw(std::string(1024, 'g')));
    auto main_id = fetched_id(scripts().back());
    ASSERT_TRUE(main_id);
    // Built by hand with the second web view as its destination but on the app's queue, so both
    // bodies lie in the same queue under different owners.
    PageChannel to_other(WebviewRef{app, "other", "other"}, 2, queue());
    ASSERT_TRUE(to_other.send_raw(std::string(1024, 'o')));
    auto* other_view = static_cast<hl::HeadlessWebView*>(webview_table(app).native("other"));
    auto other_id = fetched_id(other_view->evaluated_scripts().back());
    ASSERT_TRUE(other_id);

    // Changes both the origin and the web view label, so the call is one made by the second page.
    auto fetch_from_other = [&](const std::string& id) {
        return scheme_call("plugin:__VOSSA_CHANNEL__|fetch", {{"Vossa-Channel-Id", id}}, RawBytes{},
                           "https://elsewhere.example", "other");
    };
    // Another web view's body is not there for this one, and stays for its owner.
    auto stolen = fetch_from_other(*main_id);
    ASSERT_TRUE(stolen.arrived);
    EXPECT_EQ(stolen.header("Vossa-Response"), "error");
    EXPECT_EQ(stolen.response.body, json("data not found").dump());

    auto own = fetch_from_other(*other_id);
    EXPECT_EQ(own.header("Vossa-Response"), "ok") << "an ungranted page still fetches its own data";
    EXPECT_EQ(own.response.body, std::string(1024, 'o'));
    // The body is still there after the other page asked for it: a refused fetch must not remove
    // it.
    EXPECT_EQ(fetch(*main_id).response.body, std::string(1024, 'g'));
}

TEST_F(ChannelFixture, parked_bodies_go_when_their_document_is_replaced_or_their_web_view_destroyed) {
    auto ch = channel(3);
    ASSERT_TRUE(ch.send_raw(std::string(4096, 'n')));
    auto before_navigation = fetched_id(scripts().back());
    ASSERT_TRUE(before_navigation);
    // Loading a new document drops what was parked for the old one, since the page that was told
    // the data id is gone.
    ASSERT_TRUE(view->navigate("http://localhost:3000/next"));
    EXPECT_EQ(queue()->size(), 0u);
    EXPECT_EQ(fetch(*before_navigation).response.body, json("data not found").dump());

    // The channel outlives the navigation and can still send, because its web view still exists;
    // the new body is parked as usual.
    ASSERT_TRUE(ch.send_raw(std::string(4096, 'd')));
    ASSERT_EQ(queue()->size(), 1u);
    destroy_window(app, "main");
    shell.platform.drain();
    // Read from the queue alone, as the web view behind `view` and scripts() was destroyed above.
    EXPECT_EQ(queue()->size(), 0u);
}

// Channels in the real web view: a command streams messages to a page callback; small ones
// are evaluated into the page, large ones are parked and pulled back by the page's fetch
// over the "ipc" scheme.

#include "app_harness.h"

#include "ipc/args.h"
#include "ipc/channel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace orvane::e2e {
namespace {

using nlohmann::json;

// A JSON document of exactly `size` bytes with characters that need care in a script
// (quotes, an apostrophe, a backslash, a line separator, non-ASCII).
std::string json_text_of_size(size_t size) {
    const std::string head = R"({"tricky":"it's \"quoted\" \\ </script> ü )"
                             "\u2028"
                             R"(","fill":")";
    std::string text = head + std::string(size - head.size() - 2, 'x') + "\"}";
    return text;
}

std::string bytes_of_size(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) % 256);
    return bytes;
}

json byte_array(const std::string& bytes) {
    json out = json::array();
    for (unsigned char c : bytes)
        out.push_back(c);
    return out;
}

// Under the granted name "notification": "notify" with "kind" "three" sends three small
// messages from the handler; with "kind" "sizes" it sends, from a worker thread, JSON of
// 8191 and 8192 bytes and binary of 1023 and 1024 bytes, then answers. Either way the
// channel is let go when the sending is done, which ends it.
std::shared_ptr<Plugin> streaming_plugin() {
    return PluginBuilder("notification")
        .invoke_handler([](ipc::Invoke& invoke) {
            if (invoke.command != "notify")
                return false;
            auto channel = ipc::channel_arg(invoke, "onEvent");
            auto kind = ipc::arg<std::string>(invoke, "kind");
            if (!channel || !kind) {
                invoke.resolver.reject(!channel ? channel.error() : kind.error());
                return true;
            }
            if (*kind == "three") {
                for (int i = 0; i < 3; ++i)
                    (void)channel->send(json{{"n", i}});
                invoke.resolver.resolve(nullptr);
                return true;
            }
            invoke.app().spawn([channel = std::move(*channel), resolver = invoke.resolver] {
                Result<void> sent;
                for (auto body : {ipc::ReplyBody{ipc::JsonText{json_text_of_size(8191)}},
                                  ipc::ReplyBody{ipc::JsonText{json_text_of_size(8192)}},
                                  ipc::ReplyBody{ipc::RawBytes{bytes_of_size(1023)}},
                                  ipc::ReplyBody{ipc::RawBytes{bytes_of_size(1024)}}}) {
                    if (sent)
                        sent = channel.send_body(std::move(body));
                }
                resolver.respond_with(sent);
            });
            return true;
        })
        .build();
}

// Opens a channel, passes it to the command and resolves with everything the callback
// received, in arrival order, once the end marker and as many messages as it counts have
// arrived. Binary messages are reported as arrays of numbers.
std::string stream_expression(const std::string& kind) {
    return R"((() => new Promise((resolve, reject) => {
  const got = []
  const id = window.__VOSSA_INTERNALS__.transformCallback((m) => {
    if (m.message instanceof ArrayBuffer) {
      got.push({ index: m.index, bytes: Array.from(new Uint8Array(m.message)) })
    } else {
      got.push(m)
    }
    const end = got.find((x) => x.end)
    if (end && got.length === end.index + 1) resolve(got)
  })
  window.__VOSSA_INTERNALS__.invoke('plugin:notification|notify', { onEvent: '__CHANNEL__:' + id, kind: ')" +
           kind + R"(' }).catch(reject)
}))())";
}

std::string fetch_expression(const std::string& data_id) {
    return "window.__VOSSA_INTERNALS__.invoke('plugin:__VOSSA_CHANNEL__|fetch', null, { headers: { "
           "'Vossa-Channel-Id': '" +
           data_id + "' } })";
}

// The data ids the page fetched, in request order.
std::vector<std::string> fetched_ids(const AppHarness& h) {
    std::vector<std::string> ids;
    for (const auto& r : h.scheme_requests()) {
        if (r.method == "POST" && r.url == "ipc://localhost/plugin%3A__VOSSA_CHANNEL__%7Cfetch")
            ids.push_back(r.header("Vossa-Channel-Id").value_or("<none>"));
    }
    return ids;
}

TEST(Channel, delivers_three_messages_with_indices_0_1_2_and_then_the_end_marker_with_3) {
    AppHarness h({.plugins = {streaming_plugin()}});
    ASSERT_TRUE(h.ok()) << h.error();
    const int code = h.run({h.page_loaded(), h.evaluate("three", stream_expression("three"))});
    ASSERT_EQ(code, 0) << h.diagnostics();

    EXPECT_EQ(h.result("three"), (json{{"ok",
                                        {{{"message", {{"n", 0}}}, {"index", 0}},
                                         {{"message", {{"n", 1}}}, {"index", 1}},
                                         {{"message", {{"n", 2}}}, {"index", 2}},
                                         {{"end", true}, {"index", 3}}}}}));
    EXPECT_TRUE(fetched_ids(h).empty()) << "small messages need no fetch";
}

TEST(Channel, large_messages_arrive_intact_through_one_fetch_each_and_a_second_fetch_finds_nothing) {
    AppHarness h({.plugins = {streaming_plugin()}});
    ASSERT_TRUE(h.ok()) << h.error();
    ASSERT_EQ(json_text_of_size(8192).size(), 8192u);

    // The second fetches are built once the first ones have shown their ids.
    std::vector<std::string> ids;
    std::vector<AppHarness::Step> refetches;
    auto refetch_all = [&]() -> bool {
        if (refetches.empty()) {
            ids = fetched_ids(h);
            for (size_t i = 0; i < ids.size(); ++i)
                refetches.push_back(h.evaluate("refetch" + std::to_string(i), fetch_expression(ids[i])));
            if (refetches.empty())
                return true;
        }
        return std::all_of(refetches.begin(), refetches.end(), [](auto& step) { return step(); });
    };
    const int code = h.run({h.page_loaded(), h.evaluate("sizes", stream_expression("sizes")), refetch_all});
    ASSERT_EQ(code, 0) << h.diagnostics();

    auto result = h.result("sizes");
    ASSERT_TRUE(result.contains("ok")) << result.dump().substr(0, 500) << "\n" << h.diagnostics();
    const json& got = result["ok"];
    ASSERT_EQ(got.size(), 5u) << got.dump().substr(0, 500);

    // Parked messages come after their round trip, so arrival order is not index order.
    std::map<int, json> by_index;
    for (const auto& m : got)
        by_index[m["index"].get<int>()] = m;
    ASSERT_EQ(by_index.size(), 5u);
    EXPECT_EQ(by_index[4], (json{{"end", true}, {"index", 4}}));
    EXPECT_EQ(by_index[0]["message"], json::parse(json_text_of_size(8191)));
    EXPECT_EQ(by_index[1]["message"], json::parse(json_text_of_size(8192)));
    EXPECT_EQ(by_index[2]["bytes"], byte_array(bytes_of_size(1023)));
    EXPECT_EQ(by_index[3]["bytes"], byte_array(bytes_of_size(1024)));

    // Exactly the two messages at the thresholds went over the fetch command.
    ASSERT_EQ(ids.size(), 2u) << "fetches: " << json(ids).dump();
    EXPECT_NE(ids[0], ids[1]);
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(h.result("refetch" + std::to_string(i)), (json{{"error", "data not found"}})) << ids[i];
    EXPECT_EQ(h.app().state<ipc::ChannelDataIpcQueue>()->size(), 0u);
}

} // namespace
} // namespace orvane::e2e

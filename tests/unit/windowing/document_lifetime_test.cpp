// What a page call owes its document goes with that document: once another document
// commits in the web view, late answers and channel messages of the old one reach nothing.

#include "../app/test_app.h"

#include "ipc/channel.h"
#include "manager/window_manager.h"
#include "windowing/window_creation.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using namespace orvane;
using namespace orvane::testing;
namespace hl = orvane::platform::headless;
using nlohmann::json;

namespace {

// A granted command ("notification|notify") that keeps its call and its channel to answer
// later, as a command working on a worker does.
struct Held {
    std::vector<ipc::Resolver> resolvers;
    std::optional<ipc::PageChannel> channel;
};

std::shared_ptr<Plugin> holding_plugin(std::shared_ptr<Held> held) {
    return PluginBuilder("notification")
        .invoke_handler([held](ipc::Invoke& invoke) {
            if (invoke.command != "notify")
                return false;
            held->resolvers.push_back(invoke.resolver);
            if (auto channel = ipc::channel_arg(invoke, "onEvent"))
                held->channel = std::move(*channel);
            return true;
        })
        .build();
}

std::string message(uint32_t callback) {
    return json{{"cmd", "plugin:notification|notify"},
                {"callback", callback},
                {"error", callback + 1},
                {"payload", {{"onEvent", "__CHANNEL__:77"}}},
                {"__VOSSA_INVOKE_KEY__", kTestInvokeKey}}
        .dump();
}

struct DocumentFixture : ::testing::Test {
    std::shared_ptr<Held> held = std::make_shared<Held>();
    TestShell shell{context_with_windows({}), {holding_plugin(held)}};
    AppHandle app = shell.handle();
    hl::HeadlessWebView* view = nullptr;

    DocumentFixture() {
        WindowConfig main;
        main.url = WebviewUrl::external("http://localhost:3000/");
        EXPECT_TRUE(create_window(app, main));
        view = static_cast<hl::HeadlessWebView*>(webview_table(app).native("main"));
        view->navigate("http://localhost:3000/");
    }
    // The held calls lead back to the app, which holds the plugin holding them.
    ~DocumentFixture() override {
        held->resolvers.clear();
        held->channel.reset();
    }
    size_t scripts_mentioning(const std::string& text) const {
        return std::count_if(view->evaluated_scripts().begin(), view->evaluated_scripts().end(),
                             [&](const std::string& s) { return s.find(text) != std::string::npos; });
    }
};

} // namespace

TEST_F(DocumentFixture, answers_and_channel_messages_reach_the_document_that_asked_and_no_later_one) {
    view->push_script_message(message(11));
    ASSERT_EQ(held->resolvers.size(), 1u);
    ASSERT_TRUE(held->channel);
    ASSERT_TRUE(held->channel->send(json("same document")));
    held->resolvers[0].resolve("answered");
    EXPECT_EQ(scripts_mentioning("runCallback(11"), 1u);
    EXPECT_EQ(scripts_mentioning("same document"), 1u);

    view->push_script_message(message(21));
    view->push_script_message(message(31));
    ASSERT_EQ(held->resolvers.size(), 3u);
    ASSERT_TRUE(view->navigate("http://localhost:3000/next"));
    const size_t before = view->evaluated_scripts().size();
    EXPECT_FALSE(held->channel->send(json("old document")));
    EXPECT_FALSE(held->channel->send_raw(std::string(4096, 'x'))) << "nothing is parked for it either";
    held->resolvers[1].resolve("late");
    std::thread([held = held] { held->resolvers[2].resolve("late from a worker"); }).join();
    held->channel.reset();
    shell.platform.drain();
    EXPECT_EQ(view->evaluated_scripts().size(), before) << "not even the channel's end marker";
    EXPECT_EQ(app.state<ipc::ChannelDataIpcQueue>()->size(), 0u);
}

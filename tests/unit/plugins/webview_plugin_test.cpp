#include "local_page.h"

#include "manager/window_manager.h"

using namespace orvane;
using namespace orvane::testing;
using nlohmann::json;

TEST_F(LocalPageFixture, get_all_webviews_answers_one_reference_per_web_view_window_label_first) {
    auto answer = call("webview", "get_all_webviews");
    ASSERT_TRUE(answer.ok()) << answer.response.body;
    EXPECT_EQ(answer.response.body, R"([{"window_label":"main","label":"main"}])");
}

TEST_F(LocalPageFixture, the_web_view_fills_its_window_so_its_frame_is_the_inner_area) {
    auto inner = window_table(app).native("main")->inner_size();
    for (const json& args : {json::object(), json{{"label", nullptr}}, json{{"label", "main"}}}) {
        auto size = call("webview", "webview_size", args);
        ASSERT_TRUE(size.ok()) << size.response.body;
        EXPECT_EQ(size.json_body(), (json{{"width", inner.width}, {"height", inner.height}})) << args;
        EXPECT_EQ(call("webview", "webview_position", args).json_body(), (json{{"x", 0}, {"y", 0}}));
    }
}

TEST_F(LocalPageFixture, webview_questions_name_their_failures) {
    EXPECT_EQ(call("webview", "webview_size", {{"label", "nope"}}).json_body(), json("webview not found"));
    auto bad = call("webview", "webview_position", {{"label", 3}});
    EXPECT_FALSE(bad.ok());
    EXPECT_TRUE(bad.json_body().get<std::string>().starts_with(
        "invalid args `label` for command `webview_position`: invalid type: integer `3`"))
        << bad.response.body;
    EXPECT_EQ(call("webview", "internal_toggle_devtools").json_body(),
              json("Command internal_toggle_devtools not found"));
}

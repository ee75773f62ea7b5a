/*
 * Calls the app plugin's commands through a local page and compares the JSON answers, then looks
 * at the windows, images or data stores they should have changed. AppPluginFixture works with the
 * permissions the base fixture has by default; GrantedApp passes it a further grant, without which
 * a command such as app_hide is refused. Windows are headless, so their state can be read and
 * focus changes simulated without a display.
 */
#include "local_page.h"

#include "app/app_state.h"
#include "manager/window_manager.h"
#include "platform/headless/headless_platform.h"
#include "resources/image.h"
#include "resources/resources_plugin.h"

using namespace orvane;
using namespace orvane::testing;
using nlohmann::json;

namespace {

struct AppPluginFixture : LocalPageFixture {
    // Hides the base class's call, which is why that one is named in full; an unqualified call
    // would find only this one-argument version and not compile.
    SchemeAnswer call(const std::string& command) { return LocalPageFixture::call("app", command); }
};

} // namespace

TEST_F(AppPluginFixture, the_granted_questions_answer_the_shipped_identity) {
    // The expected values are literals, so a change of version, name or identifier has to be made
    // here as well.
    const std::pair<const char*, json> cases[] = {
        {"version", "0.1.5"},        {"name", "Orvane"},     {"identifier", "com.orvane.app"},
        {"vossa_version", "2.11.5"}, {"bundle_type", "app"}, {"supports_multiple_windows", true},
    };
    for (const auto& [command, expected] : cases) {
        auto answer = call(command);
        ASSERT_TRUE(answer.arrived) << command;
        EXPECT_TRUE(answer.ok()) << command << ": " << answer.response.body;
        EXPECT_EQ(answer.json_body(), expected) << command;
    }
}

TEST_F(AppPluginFixture, listener_commands_pass_the_authority_and_are_not_found) {
    // These two get past the permission check and fail because no such command exists. app_hide
    // below is stopped by the check itself, so its error has another text.
    for (const char* command : {"register_listener", "remove_listener"}) {
        auto answer = call(command);
        EXPECT_FALSE(answer.ok());
        EXPECT_EQ(answer.json_body(), json("Command " + std::string(command) + " not found"));
    }
    auto refused = call("app_hide");
    EXPECT_EQ(refused.json_body(), json("Command plugin:app|app_hide not allowed by ACL"));
}

namespace {

struct GrantedApp : LocalPageFixture {
    GrantedApp()
        : LocalPageFixture(
              grant_commands("app", "app_hide app_show set_app_theme set_dock_visibility default_window_icon "
                                    "fetch_data_store_identifiers remove_data_store")) {}

    SchemeAnswer call(const std::string& command, json args = json::object()) {
        return LocalPageFixture::call("app", command, std::move(args));
    }
    // Dereferences the table entry without a check, so the label has to name a window that exists
    // at that moment.
    platform::Window& window(const std::string& label) { return *window_table(app).native(label); }
    void add_window(const std::string& label, std::optional<platform::DataStoreId> store = std::nullopt) {
        WindowConfig config;
        config.label = label;
        config.url = WebviewUrl::external("http://localhost:3000/");
        config.data_store_identifier = store;
        ASSERT_TRUE(create_window(app, config));
    }
};

} // namespace

// Starts with one window on screen, one invisible and one already minimized. Hiding has to
// remember which windows it minimized itself; if showing restored every minimized window, it would
// also bring back the one that was minimized before.
TEST_F(GrantedApp, app_hide_minimizes_the_windows_on_screen_and_app_show_restores_only_those) {
    add_window("page-hidden");
    window("page-hidden").set_visible(false);
    add_window("already-minimized");
    window("already-minimized").set_minimized(true);

    ASSERT_EQ(call("app_hide").json_body(), json(nullptr));
    EXPECT_TRUE(window("main").is_minimized()) << "hidden as a minimized window: the taskbar still has it";
    EXPECT_TRUE(window("main").is_visible());
    EXPECT_FALSE(window("page-hidden").is_minimized());

    ASSERT_EQ(call("app_show").json_body(), json(nullptr));
    EXPECT_FALSE(window("main").is_minimized());
    EXPECT_TRUE(window("already-minimized").is_minimized()) << "app_hide did not take it away";
    EXPECT_FALSE(window("page-hidden").is_visible());
}

TEST_F(GrantedApp, a_later_launch_restores_what_hide_took_away_and_focuses_the_main_window) {
    add_window("other");
    ASSERT_EQ(call("app_hide").json_body(), json(nullptr));
    // Takes the focus away by hand and asserts that it is gone, so the last check proves that
    // bring_forward gave it back.
    static_cast<platform::headless::HeadlessWindow&>(window("main"))
        .simulate(platform::window_event::Focused{false});
    ASSERT_FALSE(window("main").is_focused());

    ASSERT_TRUE(app.internals().bring_forward);
    app.internals().bring_forward(app);
    EXPECT_FALSE(window("main").is_minimized());
    EXPECT_FALSE(window("other").is_minimized());
    EXPECT_TRUE(window("main").is_focused());
}

TEST_F(GrantedApp, default_window_icon_is_a_new_image_in_the_caller_s_table) {
    auto answer = call("default_window_icon");
    ASSERT_TRUE(answer.ok()) << answer.response.body;
    auto id = answer.json_body().get<uint32_t>();
    // The id counts in the table of the web view that made the call, so it is looked up under
    // "main" and not in a table shared by the app.
    auto table = resources::resource_tables(app)->find_webview("main");
    ASSERT_TRUE(table);
    auto image = table->get<resources::Image>(id);
    ASSERT_TRUE(image) << image.error().message;
    EXPECT_EQ((*image)->width, 32u);
    EXPECT_EQ((*image)->height, 32u);
    // Four bytes for each pixel: 32 * 32 * 4 = 4096.
    EXPECT_EQ((*image)->rgba.size(), 4096u);
    // A second call has to add an entry of its own instead of returning the id of the first.
    EXPECT_NE(call("default_window_icon").json_body(), answer.json_body());
}

TEST_F(GrantedApp, data_stores_are_listed_and_removed_once_no_web_view_uses_them) {
    platform::DataStoreId store{};
    // Setting the first and the last of the 16 bytes to different values makes an identifier that
    // comes back reversed or cut short fail the comparison.
    store[0] = 0xab;
    store[15] = 7;
    add_window("stored", store);
    EXPECT_EQ(call("fetch_data_store_identifiers").json_body(), json::array({store}));

    EXPECT_EQ(call("remove_data_store", {{"uuid", store}}).json_body(),
              json("the data store is in use by a web view"));
    destroy_window(app, "stored");
    // Runs between destroying the window and the second attempt, because the store counts as in
    // use for as long as the web view exists.
    shell.platform.drain();
    EXPECT_EQ(call("remove_data_store", {{"uuid", store}}).json_body(), json(nullptr));
    EXPECT_EQ(call("fetch_data_store_identifiers").json_body(), json::array());

    // An array of the wrong length and a missing argument are told apart: the first error gives
    // the length found, the second the absent key.
    EXPECT_EQ(
        call("remove_data_store", {{"uuid", {1, 2}}}).json_body(),
        json("invalid args `uuid` for command `remove_data_store`: invalid length 2, expected an array of "
             "length 16"));
    EXPECT_EQ(call("remove_data_store").json_body(),
              json("invalid args `uuid` for command `remove_data_store`: command remove_data_store missing "
                   "required key uuid"));
}

TEST_F(GrantedApp, theme_and_taskbar_presence_apply_to_every_window) {
    // Created before the commands run, so the test shows that they reach windows other than the
    // caller's.
    add_window("second");
    ASSERT_EQ(call("set_app_theme", {{"theme", "dark"}}).json_body(), json(nullptr));
    EXPECT_EQ(window("main").theme(), platform::Theme::Dark);
    EXPECT_EQ(window("second").theme(), platform::Theme::Dark);
    EXPECT_EQ(
        call("set_app_theme", {{"theme", "blue"}}).json_body(),
        json("invalid args `theme` for command `set_app_theme`: unknown variant `blue`, expected `light` or "
             "`dark`"));

    // The meaning is inverted on the window: visible false sets skip_taskbar to true, and visible
    // true clears it again.
    ASSERT_EQ(call("set_dock_visibility", {{"visible", false}}).json_body(), json(nullptr));
    auto& second = static_cast<platform::headless::HeadlessWindow&>(window("second"));
    EXPECT_TRUE(second.attributes().skip_taskbar);
    ASSERT_EQ(call("set_dock_visibility", {{"visible", true}}).json_body(), json(nullptr));
    EXPECT_FALSE(second.attributes().skip_taskbar);
    EXPECT_EQ(
        call("set_dock_visibility").json_body(),
        json("invalid args `visible` for command `set_dock_visibility`: command set_dock_visibility missing "
             "required key visible"));
}

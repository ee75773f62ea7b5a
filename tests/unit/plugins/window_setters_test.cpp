/*
 * Sends setter commands through call() and checks what came of them: the state of the headless
 * window, the answer of a getter, or the error text. Most tests are tables in which a row holds a
 * command with its arguments and the expected result, and one loop sends the rows in order. The
 * rows of a table work on the same window, so a later row starts from what earlier ones left, and
 * several are placed to undo the row before. A setter that succeeds answers JSON null, and a
 * refused one answers a JSON string with the reason.
 */
#include "window_shell.h"

#include "resources/image.h"
#include "resources/resources_plugin.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::testing;
using nlohmann::json;
namespace pf = orvane::platform;
using HeadlessWindow = pf::headless::HeadlessWindow;

namespace {

// Gives the components in the order red, green, blue, alpha. No colour becomes null, which keeps
// it apart from a fully transparent one such as [0,0,0,0].
json colour(const std::optional<pf::Rgba>& c) {
    return c ? json{c->red, c->green, c->blue, c->alpha} : json(nullptr);
}

// An edge without a limit becomes null, so it cannot be mistaken for a limit of 0.
json constraints(const pf::SizeConstraints& c) {
    // Both branches are wrapped in json because a double and nullptr have no common type for the
    // conditional operator.
    auto edge = [](const std::optional<double>& e) { return e ? json(*e) : json(nullptr); };
    // The four elements are numbers or nulls, so the braces build a JSON array; nlohmann makes an
    // object only from pairs that start with a string.
    return {edge(c.min_width), edge(c.min_height), edge(c.max_width), edge(c.max_height)};
}

template <typename E>
json name(E value) {
    // The enum is compared by its number, so a failed check prints that number and not the
    // enumerator.
    return static_cast<int>(value);
}

// A setter, its value, and what the window holds afterwards.
struct SetThenHolds {
    const char* command;
    // Sent under the key `value`, the only argument these rows pass.
    json value;
    // A plain function pointer is enough because the lambdas in the table capture nothing; the
    // loop passes them the window after the command has run.
    json (*held)(const HeadlessWindow&);
    json expected;
};

} // namespace

TEST_F(GrantedShell, setters_without_getters_leave_their_value_on_the_window) {
    // Order matters where a command comes more than once. Grabbing is turned on and then off,
    // \"hidden\" follows \"TRANSPARENT\", and the null colour follows [1,2,3,4], so those rows
    // show a change and not just a default. Colours without alpha become opaque: \"#102030\" is
    // 16, 32, 48 with 255 added, while the last pair of \"#10203080\" gives 128.
    const SetThenHolds cases[] = {
        {"set_always_on_bottom", true,
         [](const HeadlessWindow& w) { return json(w.attributes().always_on_bottom); }, true},
        {"set_skip_taskbar", true, [](const HeadlessWindow& w) { return json(w.attributes().skip_taskbar); },
         true},
        {"set_focusable", false, [](const HeadlessWindow& w) { return json(w.attributes().focusable); },
         false},
        {"set_visible_on_all_workspaces", true,
         [](const HeadlessWindow& w) { return json(w.attributes().visible_on_all_workspaces); }, true},
        {"set_shadow", false, [](const HeadlessWindow& w) { return json(w.attributes().shadow); }, false},
        {"set_content_protected", true,
         [](const HeadlessWindow& w) { return json(w.attributes().content_protected); }, true},
        {"set_cursor_visible", false, [](const HeadlessWindow& w) { return json(w.cursor().visible); },
         false},
        {"set_cursor_grab", true, [](const HeadlessWindow& w) { return json(w.cursor().grabbed); }, true},
        {"set_cursor_grab", false, [](const HeadlessWindow& w) { return json(w.cursor().grabbed); }, false},
        {"set_ignore_cursor_events", true, [](const HeadlessWindow& w) { return json(w.cursor().ignored); },
         true},
        {"set_title_bar_style", "TRANSPARENT",
         [](const HeadlessWindow& w) { return name(w.attributes().title_bar_style); },
         name(pf::TitleBarStyle::Transparent)},
        // Any other text is the visible style, as in the window configuration.
        {"set_title_bar_style", "hidden",
         [](const HeadlessWindow& w) { return name(w.attributes().title_bar_style); },
         name(pf::TitleBarStyle::Visible)},
        {"set_cursor_icon", "notAllowed", [](const HeadlessWindow& w) { return name(w.cursor().icon); },
         name(pf::CursorIcon::NotAllowed)},
        {"set_cursor_icon", "nwseResize", [](const HeadlessWindow& w) { return name(w.cursor().icon); },
         name(pf::CursorIcon::NwseResize)},
        {"set_background_color",
         "#102030",
         [](const HeadlessWindow& w) { return colour(w.attributes().background_color); },
         {16, 32, 48, 255}},
        {"set_background_color",
         "#10203080",
         [](const HeadlessWindow& w) { return colour(w.attributes().background_color); },
         {16, 32, 48, 128}},
        {"set_background_color",
         {1, 2, 3},
         [](const HeadlessWindow& w) { return colour(w.attributes().background_color); },
         {1, 2, 3, 255}},
        {"set_background_color",
         {{"red", 1}, {"green", 2}, {"blue", 3}, {"alpha", 4}},
         [](const HeadlessWindow& w) { return colour(w.attributes().background_color); },
         {1, 2, 3, 4}},
        {"set_background_color", nullptr,
         [](const HeadlessWindow& w) { return colour(w.attributes().background_color); }, nullptr},
        {"request_user_attention", "Critical", [](const HeadlessWindow& w) { return json(w.urgent()); },
         true},
        {"request_user_attention", nullptr, [](const HeadlessWindow& w) { return json(w.urgent()); }, false},
        {"request_user_attention", "Informational", [](const HeadlessWindow& w) { return json(w.urgent()); },
         true},
        // Relative to the client area; physical pixels are halved on the 2x display.
        {"set_cursor_position",
         {{"Physical", {{"x", 10}, {"y", 21}}}},
         [](const HeadlessWindow& w) {
             // The display has a scale of 2, so physical 10 and 21 become 5.0 and 10.5. The odd 21
             // shows that the half is kept and not rounded away.
             return json{w.cursor().warped_to->x, w.cursor().warped_to->y};
         },
         {5.0, 10.5}},
        {"start_resize_dragging",
         "NorthWest",
         [](const HeadlessWindow& w) {
             // The count is compared along with the direction, so a command that started two drags
             // would fail. The size is unsigned and the expected 1 is signed; nlohmann compares
             // the two by value.
             return json{w.resize_drags().size(), name(w.resize_drags().back())};
         },
         {1, name(pf::ResizeDirection::NorthWest)}},
        {"set_icon",
         {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}},
         [](const HeadlessWindow& w) {
             // Two pixels by one at four bytes a pixel need the 8 bytes the row sends.
             return json{w.icon()->rgba, w.icon()->width, w.icon()->height};
         },
         {{1, 2, 3, 4, 5, 6, 7, 8}, 2, 1}},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, {{"value", c.value}});
        // A refused command ends the test here, since the window would still hold an earlier row's
        // state and the check below would say little about this one.
        ASSERT_TRUE(answer.ok()) << c.command << " " << c.value << ": " << answer.response.body;
        EXPECT_EQ(answer.json_body(), json(nullptr)) << c.command;
        // The window is read afresh after the call, through the row's own function.
        EXPECT_EQ(c.held(native()), c.expected) << c.command << " " << c.value;
    }
}

TEST_F(GrantedShell, setters_with_getters_change_what_the_getters_answer) {
    // The order is part of the test: closable goes off and on again, and \"dark\" is set before
    // both ways of clearing the theme, so that \"light\" can only come from the clearing.
    const ChangeThenAsk cases[] = {
        {"set_maximizable", {{"value", false}}, "is_maximizable", false},
        {"set_minimizable", {{"value", false}}, "is_minimizable", false},
        {"set_closable", {{"value", false}}, "is_closable", false},
        {"set_closable", {{"value", true}}, "is_closable", true},
        {"set_simple_fullscreen", {{"value", true}}, "is_fullscreen", true},
        {"set_simple_fullscreen", {{"value", false}}, "is_fullscreen", false},
        {"set_theme", {{"value", "dark"}}, "theme", "dark"},
        // Null and no value both follow the system again, whose theme is light.
        {"set_theme", {{"value", nullptr}}, "theme", "light"},
        {"set_theme", {{"value", "dark"}}, "theme", "dark"},
        {"set_theme", json::object(), "theme", "light"},
    };
    // A mismatch does not stop the loop, so one run reports the other failing rows as well.
    for (const auto& c : cases)
        EXPECT_EQ(after(c.command, c.args, c.question), c.answer) << c.command << " " << c.args;

    // A window that follows the system follows its changes.
    shell.platform.set_system_theme(pf::Theme::Dark);
    // The last row left the window without a theme of its own. Had it still held \"dark\", this
    // check would pass without the window following the system at all.
    EXPECT_EQ(call("theme").json_body(), json("dark"));
}

// One call replaces the whole set of limits. The second row leaves out minWidth and expects null
// there, although the first row set it to 300.
TEST_F(GrantedShell, size_constraints_set_each_edge_on_its_own_in_either_unit) {
    struct Case {
        json value;
        json held; // min width, min height, max width, max height; null: no limit
    };
    // A bare number is in logical pixels, so 300 stays 300.0, while physical 1000 is halved to
    // 500.0 on the 2x display. A null edge counts as one left out, and the empty object clears the
    // 200.5 set by the row before it.
    const Case cases[] = {
        {{{"minWidth", 300}, {"maxHeight", {{"Physical", 1000}}}}, {300.0, nullptr, nullptr, 500.0}},
        {{{"minHeight", {{"Logical", 200.5}}}, {"maxWidth", nullptr}}, {nullptr, 200.5, nullptr, nullptr}},
        {json::object(), {nullptr, nullptr, nullptr, nullptr}},
    };
    for (const auto& c : cases) {
        auto answer = call("set_size_constraints", {{"value", c.value}});
        ASSERT_TRUE(answer.ok()) << c.value << ": " << answer.response.body;
        EXPECT_EQ(constraints(native().size_constraints()), c.held) << c.value;
    }
}

TEST_F(GrantedShell, setters_this_desktop_cannot_show_check_their_value_and_answer_null) {
    // The rows hold the whole argument object and not just the value, because set_badge_label is
    // also sent with no `value` key.
    const std::pair<const char*, json> cases[] = {
        {"set_effects", {{"value", {{"effects", {"blur"}}, {"radius", 4}}}}},
        {"set_effects", {{"value", nullptr}}},
        {"set_progress_bar", {{"value", {{"status", "indeterminate"}, {"progress", 40}}}}},
        {"set_progress_bar", {{"value", json::object()}}},
        {"set_badge_count", {{"value", 3}}},
        {"set_badge_count", {{"value", nullptr}}},
        {"set_badge_label", {{"value", "new"}}},
        {"set_badge_label", json::object()},
    };
    for (const auto& [command, args] : cases) {
        auto answer = call(command, args);
        EXPECT_TRUE(answer.ok()) << command << " " << args << ": " << answer.response.body;
        EXPECT_EQ(answer.json_body(), json(nullptr)) << command << " " << args;
        // Copied because the row is const; the value stays the same valid one and only the target
        // changes.
        json elsewhere = args;
        // A label that no window has must still be refused. This shows that the commands look up
        // their window and do not simply answer null to everything.
        elsewhere["label"] = "nope";
        EXPECT_EQ(call(command, elsewhere).json_body(), json("window not found")) << command;
    }
}

TEST_F(GrantedShell, ill_typed_setter_values_name_the_command_and_the_key) {
    struct Case {
        const char* command;
        // The complete arguments, so that a row can leave out `value` altogether, as the first one
        // does.
        json args;
        const char* reason; // what follows "invalid args `value` for command `<command>`: "
    };
    // Variant names are matched with their case, so \"east\" is refused where `East` is known.
    // Colour components must fit in a byte: 300 is refused, and so is 256 inside an icon's data,
    // though there only with the general text about JsImage.
    const Case cases[] = {
        {"set_cursor_icon", json::object(), "command set_cursor_icon missing required key value"},
        {"set_skip_taskbar", {{"value", "yes"}}, "invalid type: string \"yes\", expected a boolean"},
        {"set_background_color", {{"value", "#12345"}}, "invalid color: `#12345`"},
        {"set_background_color", {{"value", {1, 2}}}, "invalid length 2, expected 3 or 4 color components"},
        {"set_background_color", {{"value", {1, 2, 300}}}, "invalid value: integer `300`, expected u8"},
        {"set_background_color", {{"value", {{"red", 1}}}}, "missing field `green`"},
        {"set_background_color", {{"value", true}}, "invalid type: boolean `true`, expected a color"},
        {"set_cursor_icon",
         {{"value", "pointer"}},
         "unknown variant `pointer`, expected one of `default`, `crosshair`, `hand`, `arrow`"},
        {"set_cursor_icon", {{"value", 5}}, "invalid type: integer `5`, expected a cursor icon name"},
        {"start_resize_dragging",
         {{"value", "east"}},
         "unknown variant `east`, expected one of `East`, `North`, `NorthEast`, `NorthWest`, `South`, "
         "`SouthEast`, `SouthWest`, `West`"},
        {"request_user_attention",
         {{"value", "Urgent"}},
         "unknown variant `Urgent`, expected `Critical` or `Informational`"},
        {"set_theme", {{"value", "blue"}}, "unknown variant `blue`, expected `light` or `dark`"},
        {"set_title_bar_style", {{"value", 5}}, "invalid type: integer `5`, expected a string"},
        {"set_progress_bar",
         {{"value", {{"status", "running"}}}},
         "unknown variant `running`, expected one of `none`, `normal`, `indeterminate`, `paused`, `error`"},
        {"set_progress_bar",
         {{"value", {{"progress", "half"}}}},
         "invalid type: string \"half\", expected f64"},
        {"set_progress_bar",
         {{"value", json::array()}},
         "invalid type: sequence, expected struct ProgressBarState"},
        {"set_size_constraints",
         {{"value", "wide"}},
         "invalid type: string \"wide\", expected struct WindowSizeConstraints"},
        {"set_size_constraints",
         {{"value", {{"maxHeight", {{"Inches", 3}}}}}},
         "`maxHeight`: invalid type: map, expected a number of logical pixels, or {\"Logical\"|\"Physical\": "
         "n}"},
        {"set_effects", {{"value", json::object()}}, "missing field `effects`"},
        {"set_effects", {{"value", {{"effects", 1}}}}, "invalid type: integer `1`, expected a sequence"},
        {"set_badge_count", {{"value", 1.5}}, "invalid type: floating point `1.5`, expected i64"},
        {"set_badge_label", {{"value", 3}}, "invalid type: integer `3`, expected a string"},
        {"set_icon", {{"value", {1, 2}}}, " expected RGBA image data, found raw bytes"},
        {"set_icon", {{"value", "/tmp/icon.png"}}, " expected RGBA image data, found a file path"},
        {"set_icon",
         {{"value", {{"rgba", {1, 2, 3, 4}}, {"width", 1}}}},
         "data did not match any variant of untagged enum JsImage"},
        {"set_icon",
         {{"value", {{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}}}},
         "data did not match any variant of untagged enum JsImage"},
        {"set_cursor_position",
         {{"value", {{"x", 1}, {"y", 2}}}},
         "invalid type: map, expected enum Position"},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args);
        EXPECT_FALSE(answer.ok()) << c.command << " " << c.args;
        // For the set_theme row this gives: invalid args `value` for command `set_theme`: unknown
        // variant `blue`, expected `light` or `dark`.
        const std::string expected =
            "invalid args `value` for command `" + std::string(c.command) + "`: " + c.reason;
        const json error = answer.json_body();
        // Reading a string out of any other JSON type throws, so the type is checked first.
        ASSERT_TRUE(error.is_string()) << c.command << " " << c.args;
        // Only the start of the answer is compared, which lets a row stop early: the one for
        // \"pointer\" lists four icon names and accepts an answer that goes on with more. An
        // answer shorter than the expected text still fails.
        EXPECT_EQ(error.get<std::string>().substr(0, expected.size()), expected)
            << c.command << " " << c.args;
    }
    // Nothing changed on the way.
    EXPECT_EQ(native().attributes().background_color, std::nullopt);
    EXPECT_EQ(native().cursor().icon, pf::CursorIcon::Default);
    EXPECT_EQ(native().icon(), std::nullopt);
}

TEST_F(GrantedShell, what_the_window_refuses_is_answered_with_its_text) {
    // An image by resource id comes from the calling web view's table.
    EXPECT_EQ(call("set_icon", {{"value", 7}}).json_body(), json("The resource id 7 is invalid."));
    // The table belongs to the web view `main`, so an image added here can be found by the calls
    // made below.
    auto table = resources::resource_tables(app)->webview("main");
    auto id = table->add(std::make_shared<resources::Image>(resources::Image{{1, 2, 3, 4}, 1, 1})).value();
    // The low 32 bits equal those of `id`, so code that cut the number to 32 bits would find the
    // image and set it.
    const uint64_t past = id + (uint64_t{1} << 32); // never taken for `id`
    EXPECT_EQ(call("set_icon", {{"value", past}}).json_body(),
              json("The resource id " + std::to_string(past) + " is invalid."));
    // Neither of the two unknown ids may have set an icon.
    EXPECT_EQ(native().icon(), std::nullopt);
    ASSERT_EQ(call("set_icon", {{"value", id}}).json_body(), json(nullptr));
    // The icon is optional, and the lines below read through it, so an empty one has to end the
    // test here.
    ASSERT_TRUE(native().icon());
    EXPECT_EQ(native().icon()->rgba, (std::vector<uint8_t>{1, 2, 3, 4}));

    // Two by two pixels need 16 bytes and only 4 are given. The value has the right types, so it
    // gets past the argument check and the answer comes without the `invalid args` prefix.
    auto short_icon = call("set_icon", {{"value", {{"rgba", {1, 2, 3, 4}}, {"width", 2}, {"height", 2}}}});
    EXPECT_FALSE(short_icon.ok());
    EXPECT_EQ(short_icon.json_body(), json("the icon's RGBA data does not fill its width and height"));
    EXPECT_EQ(native().icon()->rgba, (std::vector<uint8_t>{1, 2, 3, 4})); // unchanged

    // The grab in the first table succeeds without this step; once the window is hidden, the same
    // command is refused.
    ASSERT_TRUE(call("hide").ok());
    auto grab = call("set_cursor_grab", {{"value", true}});
    EXPECT_FALSE(grab.ok());
    EXPECT_EQ(grab.json_body(), json("failed to grab the cursor"));
    // A refused grab must not be recorded as if it had worked.
    EXPECT_FALSE(native().cursor().grabbed);
}

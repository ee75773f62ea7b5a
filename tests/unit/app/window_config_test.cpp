/*
 * Checks how read_window_config turns one JSON window entry into a WindowConfig, and how
 * read_color reads the colour spellings. Missing keys take defaults, unknown keys are ignored, and
 * ill-typed values or a field given twice come back as an error with an exact message. The
 * messages are compared word for word, so a change of wording in the reader has to be made here
 * too.
 */
#include "app/window_config.h"

#include <gtest/gtest.h>

using namespace orvane;
using nlohmann::json;
namespace pf = orvane::platform;

TEST(WindowConfig, an_empty_object_gives_every_default) {
    auto c = read_window_config(json::object()).value();
    EXPECT_EQ(c.label, "main");
    EXPECT_TRUE(c.create);
    EXPECT_EQ(c.url, WebviewUrl::app("index.html"));
    EXPECT_EQ(c.title, "Vossa App");
    EXPECT_EQ(c.width, 800);
    EXPECT_EQ(c.height, 600);
    EXPECT_FALSE(c.x || c.y || c.min_width || c.max_height || c.prevent_overflow || c.user_agent);
    // Flags that start out true are gathered in this check and those that start out false in the
    // next, so a changed default means moving its field from one to the other.
    EXPECT_TRUE(c.drag_drop_enabled && c.resizable && c.maximizable && c.minimizable && c.closable &&
                c.focus && c.focusable && c.visible && c.decorations && c.shadow && c.allow_link_preview &&
                c.general_autofill_enabled);
    EXPECT_FALSE(c.center || c.fullscreen || c.transparent || c.maximized || c.always_on_bottom ||
                 c.always_on_top || c.visible_on_all_workspaces || c.content_protected || c.skip_taskbar ||
                 c.hidden_title || c.accept_first_mouse || c.incognito || c.zoom_hotkeys_enabled ||
                 c.browser_extensions_enabled || c.use_https_scheme || c.javascript_disabled ||
                 c.disable_input_accessory_view);
    EXPECT_EQ(c.title_bar_style, pf::TitleBarStyle::Visible);
    EXPECT_EQ(c.scroll_bar_style, ScrollBarStyle::Default);
    EXPECT_FALSE(c.theme || c.devtools || c.background_color || c.background_throttling ||
                 c.data_store_identifier);
}

// A style that is not known, such as "hidden", falls back to Visible and raises no error. The
// theme is stricter: an unknown theme is refused, as the test of ill-typed values shows.
TEST(WindowConfig, title_bar_style_is_read_without_regard_to_case) {
    const std::pair<const char*, pf::TitleBarStyle> cases[] = {
        {"overlay", pf::TitleBarStyle::Overlay},         {"Overlay", pf::TitleBarStyle::Overlay},
        {"TRANSPARENT", pf::TitleBarStyle::Transparent}, {"visible", pf::TitleBarStyle::Visible},
        {"hidden", pf::TitleBarStyle::Visible},          {"", pf::TitleBarStyle::Visible},
    };
    for (const auto& [text, style] : cases)
        EXPECT_EQ(read_window_config({{"titleBarStyle", text}}).value().title_bar_style, style) << text;
}

TEST(WindowConfig, kebab_and_camel_spellings_set_the_same_field_and_clash_when_both_given) {
    // The JSON library reads a braced list as an object when each element is a pair that starts
    // with a string, so this is {"user-agent": "UA"}.
    EXPECT_EQ(read_window_config({{"user-agent", "UA"}}).value().user_agent, "UA");
    EXPECT_EQ(read_window_config({{"userAgent", "UA"}}).value().user_agent, "UA");
    // The second spelling of this field uses underscores, where the others here use hyphens.
    EXPECT_EQ(
        read_window_config({{"disable_input_accessory_view", true}}).value().disable_input_accessory_view,
        true);

    // Two spellings of one field are an error even though they are different JSON keys. The
    // message names the camel-case spelling, whichever of the two was written first.
    const std::pair<json, const char*> clashes[] = {
        {{{"user-agent", "a"}, {"userAgent", "b"}}, "duplicate field `userAgent`"},
        {{{"min-width", 1}, {"minWidth", 2}}, "duplicate field `minWidth`"},
        {{{"disableInputAccessoryView", true}, {"disable_input_accessory_view", false}},
         "duplicate field `disableInputAccessoryView`"},
    };
    for (const auto& [value, message] : clashes) {
        auto result = read_window_config(value);
        ASSERT_FALSE(result) << value.dump();
        EXPECT_EQ(result.error().message, message);
    }

    // Keys the sent text gave twice (which the parsed value no longer shows) clash too,
    // named by their canonical spelling; unknown repeated keys are ignored like any other.
    const std::vector<std::string> repeated{"somethingNew", "user-agent"};
    // The value is valid by itself, so the failure can come only from the list of repeated keys.
    auto result = read_window_config({{"user-agent", "b"}}, repeated);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "duplicate field `userAgent`");
    EXPECT_TRUE(read_window_config({{"label", "x"}}, std::vector<std::string>{"somethingNew"}));
}

TEST(WindowConfig, reads_the_shipped_main_entry_and_ignores_unknown_keys) {
    auto c = read_window_config({{"label", "main"},
                                 {"url", "https://app.orvane.com/dashboard"},
                                 {"center", true},
                                 {"width", 1440},
                                 {"height", 920},
                                 {"minWidth", 390},
                                 {"minHeight", 640},
                                 {"title", "Orvane"},
                                 {"titleBarStyle", "Overlay"},
                                 {"hiddenTitle", true},
                                 {"somethingNew", {1, 2}}})
                 .value();
    // An absolute address becomes an external URL, while a relative path such as
    // "pages/settings.html" becomes an app URL.
    EXPECT_EQ(c.url, WebviewUrl::external("https://app.orvane.com/dashboard"));
    EXPECT_EQ(c.width, 1440);
    EXPECT_EQ(c.min_height, 640);
    EXPECT_EQ(c.title_bar_style, pf::TitleBarStyle::Overlay);
    EXPECT_TRUE(c.hidden_title && c.center);
}

TEST(WindowConfig, reports_ill_typed_values) {
    // Each entry has one bad value, so the message belongs to that key. The identifier {1, 2} is
    // an array of 2 numbers where 16 are needed, "#12345" has five digits where three, six or
    // eight are accepted, the first proxy address has no scheme, and the second lacks its closing
    // bracket.
    const std::pair<json, const char*> cases[] = {
        {{{"resizable", "yes"}}, "invalid type: string \"yes\", expected a boolean"},
        {{{"width", "wide"}}, "invalid type: string \"wide\", expected f64"},
        {{{"title", 5}}, "invalid type: integer `5`, expected a string"},
        {{{"theme", "blue"}}, "unknown variant `blue`, expected `light` or `dark`"},
        {{{"preventOverflow", "x"}}, "data did not match any variant of untagged enum PreventOverflowConfig"},
        {{{"dataStoreIdentifier", {1, 2}}}, "invalid length 2, expected an array of length 16"},
        {{{"backgroundColor", "#12345"}}, "invalid color: `#12345`"},
        {{{"proxyUrl", "//proxy.local:3128"}}, "relative URL without a base"},
        {{{"proxyUrl", "http://[::1"}}, "invalid IPv6 address"},
    };
    for (const auto& [value, message] : cases) {
        auto result = read_window_config(value);
        // The error may be read only from a failed result, so the test stops here if the value was
        // accepted.
        ASSERT_FALSE(result) << value.dump();
        EXPECT_EQ(result.error().message, message);
    }
    // An entry that is not an object is refused as a whole, while an empty object is fine and
    // gives the defaults.
    EXPECT_FALSE(read_window_config(json::array()));
}

TEST(WindowConfig, reads_optional_records_and_nulls) {
    auto c = read_window_config({{"preventOverflow", {{"width", 10}, {"height", 20}}},
                                 {"theme", "dark"},
                                 {"trafficLightPosition", {{"x", 12}, {"y", 18}}},
                                 {"userAgent", nullptr},
                                 {"url", "pages/settings.html"}})
                 .value();
    // The overflow setting has more than one form, told apart by the shape of the value. An object
    // with width and height becomes an OverflowMargin, and a string such as "x" fits no form and
    // is refused.
    EXPECT_EQ(c.prevent_overflow, PreventOverflow(OverflowMargin{10, 20}));
    EXPECT_EQ(c.theme, pf::Theme::Dark);
    EXPECT_EQ(c.traffic_light_position, (pf::LogicalPosition{12, 18}));
    // An explicit null counts as a key that was not given.
    EXPECT_FALSE(c.user_agent);
    EXPECT_EQ(c.url, WebviewUrl::app("pages/settings.html"));
}

TEST(Color, accepts_hex_array_and_object_spellings) {
    // Without an alpha part the colour is opaque, so alpha is 255. Eight digits carry it at the
    // end, where hex 80 is 128. With three digits each one is doubled, so "#f80" reads as ff, 88,
    // 00, which is 255, 136, 0.
    const std::pair<json, pf::Rgba> cases[] = {
        {"#ff8000", {255, 128, 0, 255}},
        {"#ff800080", {255, 128, 0, 128}},
        {"#f80", {255, 136, 0, 255}},
        {json{1, 2, 3}, {1, 2, 3, 255}},
        {json{1, 2, 3, 4}, {1, 2, 3, 4}},
        {json{{"red", 9}, {"green", 8}, {"blue", 7}, {"alpha", 6}}, {9, 8, 7, 6}},
    };
    for (const auto& [value, rgba] : cases)
        EXPECT_EQ(read_color(value).value(), rgba) << value.dump();
    // A channel has to fit in a byte, so 300 is refused and not cut down. Colour names are not
    // accepted either.
    EXPECT_FALSE(read_color(json{1, 2, 300}));
    EXPECT_FALSE(read_color("red"));
}

#include "granted_shell.h"
#include "local_page.h"

#include "event/events.h"
#include "manager/window_manager.h"

#include <cmath>
#include <limits>

using namespace orvane;
using namespace orvane::testing;
using nlohmann::json;
namespace pf = orvane::platform;

namespace {

// Every web view command, granted in every window.
struct WebviewShell : PluginShell {
    WebviewShell()
        : PluginShell("webview",
                      grant_commands("webview",
                                     "clear_all_browsing_data create_webview create_webview_window "
                                     "get_all_webviews print reparent set_webview_auto_resize "
                                     "set_webview_background_color set_webview_focus set_webview_position "
                                     "set_webview_size set_webview_zoom webview_close webview_hide "
                                     "webview_position webview_show webview_size")) {}

    // Adds web view `label` to window `window` from the main page; its place in logical
    // pixels (the headless display is at scale 2).
    void add_view(const std::string& label,
                  json place = {{"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}},
                  const std::string& window = "main") {
        // `place` is the base of the options, so it can carry further keys such as `autoResize`.
        // The label doubles as the path of the page, which lets a test tell from the address whose
        // page was loaded.
        json options = place;
        options["label"] = label;
        options["url"] = "http://localhost:3000/" + label;
        auto answer = call("create_webview", {{"windowLabel", window}, {"options", options}});
        ASSERT_TRUE(answer.ok()) << answer.response.body;
        ASSERT_EQ(answer.json_body(), json(nullptr));
    }

    // The cast relies on the shell running on the headless platform. The label must name an open
    // web view, because the result is dereferenced, and the reference must not be used after that
    // web view closes.
    pf::headless::HeadlessWebView& view(const std::string& label = "main") {
        return *static_cast<pf::headless::HeadlessWebView*>(webview_table(app).native(label));
    }

    // Asks through the two commands rather than the native object, so each comparison of a frame
    // also covers how the page is answered.
    json frame(const std::string& label) {
        return {{"position", call("webview_position", {{"label", label}}).json_body()},
                {"size", call("webview_size", {{"label", label}}).json_body()}};
    }

    // The whole message must match, and the rejection must be a plain JSON string.
    void expect_error(const std::string& command, const json& args, const std::string& error) {
        auto answer = call(command, args);
        EXPECT_FALSE(answer.ok()) << command << " " << args;
        EXPECT_EQ(answer.json_body(), json(error)) << command << " " << args;
    }
};

// Builds the same shape that `WebviewShell::frame` returns, in physical pixels, so that the two
// compare as JSON.
json frame_json(int x, int y, int width, int height) {
    return {{"position", {{"x", x}, {"y", y}}}, {"size", {{"width", width}, {"height", height}}}};
}

} // namespace

TEST_F(LocalPageFixture, get_all_webviews_answers_one_reference_per_web_view_window_label_first) {
    auto answer = call("webview", "get_all_webviews");
    ASSERT_TRUE(answer.ok()) << answer.response.body;
    // Compared as text, because parsing would lose the order of the keys that the test is about.
    EXPECT_EQ(answer.response.body, R"([{"window_label":"main","label":"main"}])");
}

TEST_F(LocalPageFixture, the_web_view_fills_its_window_so_its_frame_is_the_inner_area) {
    auto inner = window_table(app).native("main")->inner_size();
    // A missing label, a null label and the caller's own label all mean the web view that sends
    // the call.
    for (const json& args : {json::object(), json{{"label", nullptr}}, json{{"label", "main"}}}) {
        auto size = call("webview", "webview_size", args);
        ASSERT_TRUE(size.ok()) << size.response.body;
        EXPECT_EQ(size.json_body(), (json{{"width", inner.width}, {"height", inner.height}})) << args;
        EXPECT_EQ(call("webview", "webview_position", args).json_body(), (json{{"x", 0}, {"y", 0}}));
    }
}

TEST_F(LocalPageFixture, webview_questions_name_their_failures) {
    EXPECT_EQ(call("webview", "webview_size", {{"label", "nope"}}).json_body(), json("webview not found"));
    // A label of the wrong type is an argument error that names the key, unlike a well-formed
    // label that matches nothing.
    auto bad = call("webview", "webview_position", {{"label", 3}});
    EXPECT_FALSE(bad.ok());
    EXPECT_TRUE(bad.json_body().get<std::string>().starts_with(
        "invalid args `label` for command `webview_position`: invalid type: integer `3`"))
        << bad.response.body;
    // A name the plugin does not know gets a message of its own, different from that of a command
    // the grant refuses.
    EXPECT_EQ(call("webview", "internal_toggle_devtools").json_body(),
              json("Command internal_toggle_devtools not found"));
}

TEST_F(LocalPageFixture, the_shipped_grant_refuses_every_web_view_action) {
    // The commands are sent without arguments. The refusal comes before arguments are read, since
    // otherwise a missing key would be reported for `create_webview`.
    for (const char* command : {"create_webview", "webview_close", "set_webview_zoom", "print", "reparent"})
        EXPECT_EQ(call("webview", command).json_body(),
                  json(std::string("Command plugin:webview|") + command + " not allowed by ACL"));
    // A `webview_close` that had slipped through would have removed `main` from this list.
    EXPECT_EQ(webview_table(app).labels(), std::vector<std::string>{"main"});
}

TEST_F(WebviewShell, create_webview_adds_a_placed_web_view_that_loads_its_page_and_is_announced) {
    std::vector<std::string> created;
    // The listener has to be in place before the web view is added, or the announcement would be
    // missed.
    ASSERT_TRUE(event::listen(app, "vossa://webview-created", event::EventTarget::any(),
                              [&](const event::Event& e) { created.push_back(e.payload); }));
    add_view("extra");
    EXPECT_EQ(call("get_all_webviews").response.body,
              R"([{"window_label":"main","label":"main"},{"window_label":"main","label":"extra"}])");
    EXPECT_EQ(window_table(app).webviews_of("main"), (std::vector<std::string>{"main", "extra"}));
    EXPECT_EQ(view("extra").url(), "http://localhost:3000/extra");
    // Compares addresses: the new web view belongs to the same native window, not to a second one
    // like it.
    EXPECT_EQ(view("extra").window(), &native("main"));
    // Logical place and size at scale 2.
    EXPECT_EQ(frame("extra"), frame_json(20, 40, 600, 400));
    // The first web view still fills the window, 1440 × 920 logical pixels doubled. Adding another
    // does not make room by shrinking it.
    EXPECT_EQ(frame("main"), frame_json(0, 0, 2880, 1840));
    // Exactly one announcement, which carries the label alone.
    EXPECT_EQ(created, std::vector<std::string>{R"({"label":"extra"})"});
}

TEST_F(WebviewShell, create_webview_without_a_window_label_adds_to_the_caller_s_window) {
    WindowConfig other;
    other.label = "other";
    add_window(other);
    // The last field names the calling web view. The call comes from `other` here, so a default of
    // `main` would be noticed.
    auto answer =
        scheme_call(app, {"plugin:webview|create_webview",
                          json{{"options", {{"label", "side"}, {"url", "http://localhost:3000/side"}}}},
                          "http://localhost:3000", "other"});
    ASSERT_TRUE(answer.ok()) << answer.response.body;
    EXPECT_EQ(webview_table(app).window_of("side"), "other");
    // Without a place: the origin and the entry's 800 × 600.
    EXPECT_EQ(frame("side"), frame_json(0, 0, 1600, 1200));
}

TEST_F(WebviewShell, create_webview_failures_name_the_command_key_or_label) {
    struct Case {
        json args;
        const char* error;
    };
    // The first six cases fail while arguments are read, and the last four have readable arguments
    // but are refused for what they ask: a label in use, a label with a space, an unknown window,
    // a data address. The message for `autoResize` names the field before the type error, while
    // the one for `width` does not.
    const Case cases[] = {
        {json::object(), "invalid args `options` for command `create_webview`: command create_webview "
                         "missing required key options"},
        {{{"options", "extra"}},
         "invalid args `options` for command `create_webview`: invalid type: string \"extra\", expected "
         "struct "
         "WebviewOptions"},
        {{{"options", {{"url", "http://localhost:3000/"}}}},
         "invalid args `options` for command `create_webview`: missing field `label`"},
        {{{"windowLabel", 4}, {"options", {{"label", "x"}}}},
         "invalid args `windowLabel` for command `create_webview`: invalid type: integer `4`, expected a "
         "string"},
        {{{"options", {{"label", "x"}, {"width", "wide"}}}},
         "invalid args `options` for command `create_webview`: invalid type: string \"wide\", expected f64"},
        {{{"options", {{"label", "x"}, {"autoResize", 1}}}},
         "invalid args `options` for command `create_webview`: autoResize: invalid type: integer `1`, "
         "expected a "
         "boolean"},
        {{{"options", {{"label", "main"}}}}, "a webview with label `main` already exists"},
        {{{"options", {{"label", "a b"}}}},
         "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`."},
        {{{"windowLabel", "nope"}, {"options", {{"label", "x"}}}}, "window not found"},
        {{{"options", {{"label", "x"}, {"url", "data:text/html,hi"}}}},
         "data URLs are not supported without the `webview-data-url` feature."},
    };
    for (const auto& c : cases)
        expect_error("create_webview", c.args, c.error);
    // This request is valid, so it gets as far as the engine, whose own text must reach the page
    // unchanged.
    shell.platform.fail_next_webview("the engine said no");
    expect_error("create_webview", {{"options", {{"label", "x"}}}}, "the engine said no");
    // After eleven failures, the engine's included, neither table has gained an entry. A failed
    // creation must not leave a label behind that would block the next attempt.
    EXPECT_EQ(webview_table(app).labels(), std::vector<std::string>{"main"});
    EXPECT_EQ(window_table(app).webviews_of("main"), std::vector<std::string>{"main"});
}

TEST_F(WebviewShell, create_webview_window_makes_a_window_from_an_entry_and_answers_creation_errors) {
    // The options here are a whole window entry, as the later error about `struct WindowConfig`
    // shows, so a title can be given next to the address. The new window and its web view share
    // one label.
    auto answer =
        call("create_webview_window",
             {{"options", {{"label", "made"}, {"title", "Made"}, {"url", "http://localhost:3000/made"}}}});
    ASSERT_TRUE(answer.ok()) << answer.response.body;
    EXPECT_EQ(answer.json_body(), json(nullptr));
    EXPECT_EQ(native("made").title(), "Made");
    EXPECT_EQ(view("made").url(), "http://localhost:3000/made");

    // The label was taken by the call above, and the message speaks of a window, not of a web
    // view.
    expect_error("create_webview_window", {{"options", {{"label", "made"}}}},
                 "a window with label `made` already exists");
    expect_error("create_webview_window", {{"options", {{"label", "m"}, {"width", true}}}},
                 "invalid args `options` for command `create_webview_window`: invalid type: boolean `true`, "
                 "expected f64");
    expect_error(
        "create_webview_window", {{"options", 3}},
        "invalid args `options` for command `create_webview_window`: invalid type: integer `3`, expected "
        "struct WindowConfig");
    // Of the four calls only the first left a window; `m` was refused for its width before
    // anything was made.
    EXPECT_EQ(window_table(app).labels(), (std::vector<std::string>{"main", "made"}));
}

TEST_F(WebviewShell, both_creation_commands_refuse_a_key_the_page_s_text_gives_twice) {
    // The parsed body keeps one of the two; the sent text decides.
    struct Case {
        const char* command;
        const char* body;
        const char* error;
    };
    const Case cases[] = {
        {"create_webview_window", R"({"options":{"label":"t","title":"a","title":"b"}})",
         "invalid args `options` for command `create_webview_window`: duplicate field `title`"},
        {"create_webview_window", R"({"options":{"label":"t","userAgent":"a","user-agent":"b"}})",
         "invalid args `options` for command `create_webview_window`: duplicate field `userAgent`"},
        {"create_webview",
         R"({"options":{"label":"t","url":"http://localhost:3000/","url":"http://localhost:3000/"}})",
         "invalid args `options` for command `create_webview`: duplicate field `url`"},
    };
    for (const auto& c : cases) {
        auto answer = scheme_call(app, {"plugin:webview|" + std::string(c.command),
                                        ipc::RawBytes{c.body},
                                        "http://localhost:3000",
                                        "main",
                                        kTestInvokeKey,
                                        {{"Content-Type", "application/json"}}});
        EXPECT_EQ(answer.json_body(), json(c.error)) << c.body;
    }
    EXPECT_EQ(window_table(app).labels(), std::vector<std::string>{"main"});
    EXPECT_EQ(webview_table(app).labels(), std::vector<std::string>{"main"});
}

TEST_F(WebviewShell, size_and_position_are_taken_in_either_unit_and_answered_in_physical_pixels) {
    add_view("extra");
    struct Case {
        const char* command;
        json value;
        json frame;
    };
    // The cases build on each other, so their order matters. Logical values are doubled: 100 ×
    // 50.5 becomes 200 × 101, and 5, -3 becomes 10, -6. Physical values are taken as they are.
    // Setting a size keeps the position, and setting a position keeps the 301 × 7 of the second
    // case.
    const Case cases[] = {
        {"set_webview_size", {{"Logical", {{"width", 100}, {"height", 50.5}}}}, frame_json(20, 40, 200, 101)},
        {"set_webview_size", {{"Physical", {{"width", 301}, {"height", 7}}}}, frame_json(20, 40, 301, 7)},
        {"set_webview_position", {{"Logical", {{"x", 5}, {"y", -3}}}}, frame_json(10, -6, 301, 7)},
        {"set_webview_position", {{"Physical", {{"x", 33}, {"y", 44}}}}, frame_json(33, 44, 301, 7)},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, {{"label", "extra"}, {"value", c.value}});
        ASSERT_TRUE(answer.ok()) << c.command << " " << c.value << ": " << answer.response.body;
        EXPECT_EQ(frame("extra"), c.frame) << c.command << " " << c.value;
    }
    // The caller's own web view when no label is given; the window keeps its size.
    ASSERT_TRUE(
        call("set_webview_size", {{"value", {{"Physical", {{"width", 1000}, {"height", 500}}}}}}).ok());
    // The main web view gets the new size but stays at the origin, and it no longer fills its
    // window.
    EXPECT_EQ(frame("main"), frame_json(0, 0, 1000, 500));
    EXPECT_EQ(native().inner_size(), (pf::PhysicalSize{2880, 1840}));
}

TEST_F(WebviewShell,
       auto_resizing_web_views_keep_their_proportion_to_the_window_and_others_keep_their_place) {
    add_view("fixed");
    // In a window of 1440 × 920 this view starts a quarter of the way in and takes half of each
    // side, which makes the scaled numbers easy to check.
    add_view("scaled", {{"x", 360}, {"y", 230}, {"width", 720}, {"height", 460}, {"autoResize", true}});
    native().set_inner_size({720, 460}); // half the shipped 1440 × 920
    EXPECT_EQ(frame("main"), frame_json(0, 0, 1440, 920));
    EXPECT_EQ(frame("fixed"), frame_json(20, 40, 600, 400));
    // It was at 720, 460 with 1440 × 920 physical pixels; with the window halved, each of the four
    // numbers is halved too.
    EXPECT_EQ(frame("scaled"), frame_json(360, 230, 720, 460));

    // Switched over, each stays where it is now and only later sizes differ.
    ASSERT_TRUE(call("set_webview_auto_resize", {{"label", "main"}, {"value", false}}).ok());
    ASSERT_TRUE(call("set_webview_auto_resize", {{"label", "fixed"}, {"value", true}}).ok());
    // Back to the first size, which doubles the window and so applies the two switched settings in
    // one step.
    native().set_inner_size({1440, 920});
    EXPECT_EQ(frame("main"), frame_json(0, 0, 1440, 920));
    // The proportion is taken from the frame at the time of the switch: 20, 40 and 600 × 400 in
    // the halved window double to 40, 80 and 1200 × 800. It does not return to the frame it was
    // created with.
    EXPECT_EQ(frame("fixed"), frame_json(40, 80, 1200, 800));
    EXPECT_EQ(frame("scaled"), frame_json(720, 460, 1440, 920));

    expect_error(
        "set_webview_auto_resize", {{"value", "yes"}},
        "invalid args `value` for command `set_webview_auto_resize`: invalid type: string \"yes\", expected "
        "a boolean");
}

TEST_F(WebviewShell, set_webview_zoom_takes_a_finite_factor_above_zero) {
    ASSERT_TRUE(call("set_webview_zoom", {{"value", 2}}).ok());
    // Both a whole number and a fraction are accepted for the factor, and the value is kept as a
    // floating-point number.
    EXPECT_EQ(view().zoom(), 2.0);
    ASSERT_TRUE(call("set_webview_zoom", {{"value", 0.25}}).ok());
    EXPECT_EQ(view().zoom(), 0.25);

    const std::string prefix = "invalid args `value` for command `set_webview_zoom`: ";
    // Begins with the backquote that closes the one opened in each case's text.
    const std::string expected = "`, expected a zoom factor above 0 (1 is 100 %)";
    struct Case {
        json args;
        std::string error;
    };
    // Zero is reported as `0.0`, so the value is read as a floating-point number before its range
    // is checked. A missing key and an explicit null give different messages, and null does not
    // mean a default here.
    const Case cases[] = {
        {{{"value", 0}}, prefix + "invalid value: `0.0" + expected},
        {{{"value", -1.5}}, prefix + "invalid value: `-1.5" + expected},
        {{{"value", "2"}}, prefix + "invalid type: string \"2\", expected f64"},
        {{{"value", nullptr}}, prefix + "invalid type: null, expected f64"},
        {json::object(), prefix + "command set_webview_zoom missing required key value"},
    };
    for (const auto& c : cases)
        expect_error("set_webview_zoom", c.args, c.error);
    // Still the last accepted factor, so none of the refused calls changed the zoom.
    EXPECT_EQ(view().zoom(), 0.25);
}

TEST_F(WebviewShell, background_colours_are_read_in_every_spelling_and_null_restores_the_default) {
    struct Case {
        json value;
        std::optional<pf::Rgba> colour;
    };
    // Without an alpha part the colour is opaque, 255. In the hexadecimal forms `ff`, `80` and
    // `00` are 255, 128 and 0, in either letter case, and a fourth pair is the alpha. Braces
    // around plain numbers make a JSON array, and braces around pairs that start with a string
    // make an object.
    const Case cases[] = {
        {"#ff8000", pf::Rgba{255, 128, 0, 255}},
        {"#FF800080", pf::Rgba{255, 128, 0, 128}},
        {json{1, 2, 3}, pf::Rgba{1, 2, 3, 255}},
        {json{1, 2, 3, 4}, pf::Rgba{1, 2, 3, 4}},
        {{{"red", 9}, {"green", 8}, {"blue", 7}}, pf::Rgba{9, 8, 7, 255}},
        {{{"red", 9}, {"green", 8}, {"blue", 7}, {"alpha", 0}}, pf::Rgba{9, 8, 7, 0}},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        auto answer = call("set_webview_background_color", {{"value", c.value}});
        ASSERT_TRUE(answer.ok()) << c.value << ": " << answer.response.body;
        EXPECT_EQ(view().background_color(), c.colour) << c.value;
    }

    const std::string prefix = "invalid args `value` for command `set_webview_background_color`: ";
    // Each entry fails in its own way: a colour name, five digits instead of six or eight, too few
    // components, a component above 255, a missing field and a type that is no colour at all.
    const std::pair<json, std::string> bad[] = {
        {"red", prefix + "invalid color: `red`"},
        {"#12345", prefix + "invalid color: `#12345`"},
        {json{1, 2}, prefix + "invalid length 2, expected 3 or 4 color components"},
        {json{1, 2, 300}, prefix + "invalid value: integer `300`, expected u8"},
        {{{"red", 1}, {"green", 2}}, prefix + "missing field `blue`"},
        {true, prefix + "invalid type: boolean `true`, expected a color"},
    };
    // Sets a known colour first. The check after the loop can then show that a refused value
    // neither changes the colour nor resets it to the default.
    ASSERT_TRUE(call("set_webview_background_color", {{"value", "#010203"}}).ok());
    for (const auto& [value, error] : bad)
        expect_error("set_webview_background_color", {{"value", value}}, error);
    EXPECT_EQ(view().background_color(), (pf::Rgba{1, 2, 3, 255}));
}

TEST_F(WebviewShell, show_hide_focus_print_and_clearing_data_reach_the_labelled_web_view) {
    add_view("extra");
    // Stays valid for the whole test, because the only close below names a label that does not
    // exist.
    auto& extra = view("extra");
    ASSERT_TRUE(call("webview_hide", {{"label", "extra"}}).ok());
    EXPECT_FALSE(extra.is_visible());
    // The caller's own web view must be untouched, which shows that the label was used and not the
    // default.
    EXPECT_TRUE(view().is_visible());
    ASSERT_TRUE(call("webview_show", {{"label", "extra"}}).ok());
    EXPECT_TRUE(extra.is_visible());
    ASSERT_TRUE(call("set_webview_focus", {{"label", "extra"}}).ok());
    EXPECT_TRUE(extra.focused());
    ASSERT_TRUE(call("print", {{"label", "extra"}}).ok());
    EXPECT_EQ(extra.prints(), 1);
    // The counter of the main web view shows that the print did not go to the caller.
    EXPECT_EQ(view().prints(), 0);
    ASSERT_TRUE(call("clear_all_browsing_data", {{"label", "extra"}}).ok());
    EXPECT_EQ(extra.data_clears(), 1);

    // The web view exists and the call is well formed, so this error comes from the engine and is
    // passed on word for word.
    extra.fail_next_clear("the data store is busy");
    expect_error("clear_all_browsing_data", {{"label", "extra"}}, "the data store is busy");
    // These six commands look the label up themselves, so each is checked for the same error.
    for (const char* command : {"webview_show", "webview_hide", "set_webview_focus", "print",
                                "clear_all_browsing_data", "webview_close"})
        expect_error(command, {{"label", "nope"}}, "webview not found");
}

TEST_F(WebviewShell, webview_close_removes_one_web_view_and_the_window_stays_even_without_any) {
    add_view("extra");
    auto answer = call("webview_close", {{"label", "extra"}});
    ASSERT_TRUE(answer.ok()) << answer.response.body;
    EXPECT_EQ(answer.json_body(), json(nullptr));
    // The call is answered before the web view is gone. The queued work has to run before the
    // tables and the native window are read.
    shell.platform.drain();
    EXPECT_EQ(call("get_all_webviews").response.body, R"([{"window_label":"main","label":"main"}])");
    // Checks the native window as well as the table, since an entry could vanish from one and stay
    // in the other.
    EXPECT_EQ(native().webviews().size(), 1u);
    EXPECT_EQ(call("webview_size", {{"label", "extra"}}).json_body(), json("webview not found"));

    // The page closes its own web view: answered first, then gone; the window stays.
    ASSERT_TRUE(call("webview_close").ok());
    // The removal waits in the queue so that the page can still receive its answer.
    shell.platform.drain();
    EXPECT_TRUE(webview_table(app).empty());
    EXPECT_EQ(window_table(app).labels(), std::vector<std::string>{"main"});
    EXPECT_TRUE(window_table(app).webviews_of("main").empty());
    EXPECT_TRUE(native().webviews().empty());
    // The window has lost its last web view, and it must not be taken down as a consequence.
    EXPECT_FALSE(native().destroyed());
}

TEST_F(WebviewShell, a_closed_web_view_s_page_listeners_no_longer_keep_its_window_open) {
    add_view("extra");
    // The listener belongs to the page of `extra` but is aimed at the window `main`. Its life must
    // follow the web view that registered it, although the window it watches stays open.
    ASSERT_TRUE(
        event::listen_page(app, "extra", "vossa://close-requested", event::EventTarget::window("main"), 7));
    // True means that the close is held back because a page listens for the request. This first
    // check makes the false below meaningful.
    EXPECT_TRUE(event::on_close_requested(app, "main"));
    ASSERT_TRUE(call("webview_close", {{"label", "extra"}}).ok());
    shell.platform.drain();
    // With the listener gone along with its web view, nothing holds the window open any more.
    EXPECT_FALSE(event::on_close_requested(app, "main"));
}

TEST_F(WebviewShell, reparent_moves_a_web_view_into_another_window_and_the_tables_follow) {
    WindowConfig other;
    other.label = "other";
    // Smaller than the main window, so a web view that was fitted to its new window would show a
    // different frame.
    other.width = 400;
    other.height = 300;
    add_window(other);
    add_view("extra");

    auto answer = call("reparent", {{"label", "extra"}, {"window", "other"}});
    ASSERT_TRUE(answer.ok()) << answer.response.body;
    EXPECT_EQ(answer.json_body(), json(nullptr));
    EXPECT_EQ(call("get_all_webviews").response.body,
              R"([{"window_label":"main","label":"main"},{"window_label":"other","label":"other"},)"
              R"({"window_label":"other","label":"extra"}])");
    EXPECT_EQ(window_table(app).webviews_of("main"), std::vector<std::string>{"main"});
    // The moved web view comes after the one the window already had.
    EXPECT_EQ(window_table(app).webviews_of("other"), (std::vector<std::string>{"other", "extra"}));
    EXPECT_EQ(view("extra").window(), &native("other"));
    // The frame is carried over as it was. The new window is 800 × 600 physical pixels, and the
    // view is neither scaled nor moved to fit it.
    EXPECT_EQ(frame("extra"), frame_json(20, 40, 600, 400));

    // Calls from the moved page are about its new window now.
    auto added = scheme_call(app, {"plugin:webview|create_webview", json{{"options", {{"label", "beside"}}}},
                                   "http://localhost:3000", "extra"});
    ASSERT_TRUE(added.ok()) << added.response.body;
    // No window was named in the call, so it went to the window that now holds the caller `extra`,
    // not to the one where `extra` was made.
    EXPECT_EQ(webview_table(app).window_of("beside"), "other");

    // The web view and the window are looked up separately, and each has an error of its own.
    expect_error("reparent", {{"label", "extra"}, {"window", "nope"}}, "window not found");
    expect_error("reparent", {{"label", "nope"}, {"window", "main"}}, "webview not found");
    expect_error(
        "reparent", {{"label", "extra"}},
        "invalid args `window` for command `reparent`: command reparent missing required key window");
    // The failed calls have left `extra` where the successful one put it.
    EXPECT_EQ(webview_table(app).window_of("extra"), "other");

    // The window goes with every web view it holds.
    native("other").destroy();
    // Three web views go with the window: its own, the moved `extra` and the added `beside`. The
    // tables are up to date only once the queued work has run.
    shell.platform.drain();
    EXPECT_EQ(webview_table(app).labels(), std::vector<std::string>{"main"});
}

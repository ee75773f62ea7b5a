// Drag regions in the real web view: which presses on tests/e2e/pages/builtin.html move
// or maximize the window, first with synthetic events over a table of elements, then with
// the real pointer through the X server.

#include "app_harness.h"
#include "pointer.h"

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::e2e {
namespace {

using nlohmann::json;

constexpr const char* kDrag = "plugin:window|start_dragging";
constexpr const char* kMaximize = "plugin:window|internal_toggle_maximize";

// What one synthetic event did: the commands it sent, and whether the drag script took it
// (default prevented, propagation stopped at the document).
json took(const char* command) {
    return {{"sent", json::array({command})}, {"claimed", true}};
}
json sent_on_release(const char* command) {
    return {{"sent", json::array({command})}, {"claimed", false}};
}
json ignored() {
    return {{"sent", json::array()}, {"claimed", false}};
}

// Events as the page's `play` takes them: [type, MouseEvent init] pairs; unspecified
// fields are a left-button single press at (20, 20).
constexpr const char* kPress = R"([["mousedown", {}]])";
constexpr const char* kDoubleClick = R"([["mousedown", {detail: 2}], ["mouseup", {detail: 2}]])";
constexpr const char* kDoubleClickMoved =
    R"([["mousedown", {detail: 2}], ["mouseup", {detail: 2, clientX: 24}]])";

struct Case {
    std::string_view name;
    std::string_view element; // an id, or "host/id" inside host's shadow root
    std::string_view events;
    std::vector<json> expected; // per event
};

TEST(DragRegions, decide_from_the_attribute_the_controls_and_the_click_count_which_press_moves_or_maximizes) {
    const std::vector<Case> cases = {
        {"marked-empty", "bar", kPress, {took(kDrag)}},
        {"marked-true", "marked-true", kPress, {took(kDrag)}},
        {"child-of-marked-empty", "bar-label", kPress, {ignored()}},
        {"svg-in-marked-empty", "bar-icon", kPress, {ignored()}},
        {"child-of-deep", "deep-text", kPress, {took(kDrag)}},
        {"button-in-deep", "deep-button", kPress, {ignored()}},
        {"link-in-deep", "deep-link", kPress, {ignored()}},
        {"button-marked-itself", "marked-button", kPress, {took(kDrag)}},
        {"button-with-another-value-in-deep", "other-value", kPress, {took(kDrag)}},
        {"marked-false-in-deep", "blocked", kPress, {ignored()}},
        {"child-of-marked-false-in-deep", "blocked-child", kPress, {ignored()}},
        {"tabindex-minus-one-in-deep", "tabindex-minus-one", kPress, {took(kDrag)}},
        {"tabindex-zero-in-deep", "tabindex-zero", kPress, {ignored()}},
        {"contenteditable-false-in-deep", "editable-false", kPress, {took(kDrag)}},
        {"contenteditable-in-deep", "editable", kPress, {ignored()}},
        {"role-button-in-deep", "role-button", kPress, {ignored()}},
        {"role-presentation-in-deep", "role-presentation", kPress, {took(kDrag)}},
        {"shadow-element-in-deep", "shadow-host/inner", kPress, {took(kDrag)}},
        {"shadow-button-in-deep", "shadow-host/inner-button", kPress, {ignored()}},
        {"outside", "outside", kPress, {ignored()}},
        {"right-button", "bar", R"([["mousedown", {button: 2}]])", {ignored()}},
        {"triple-click", "bar", R"([["mousedown", {detail: 3}]])", {ignored()}},
        {"double-click", "bar", kDoubleClick, {ignored(), sent_on_release(kMaximize)}},
        {"double-click-in-deep", "deep-text", kDoubleClick, {ignored(), sent_on_release(kMaximize)}},
        {"double-click-moved", "bar", kDoubleClickMoved, {ignored(), ignored()}},
        {"double-click-on-button-in-deep", "deep-button", kDoubleClick, {ignored(), ignored()}},
        {"double-click-right-button",
         "bar",
         R"([["mousedown", {detail: 2, button: 2}], ["mouseup", {detail: 2, button: 2}]])",
         {ignored(), ignored()}},
    };

    AppHarness h({.page = "/builtin.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    std::vector<AppHarness::Step> steps = {h.page_loaded("/builtin.html")};
    for (const auto& c : cases) {
        steps.push_back(h.evaluate(std::string(c.name), "play(" + json(std::string(c.element)).dump() + ", " +
                                                            std::string(c.events) + ")"));
    }
    steps.push_back(h.evaluate("answers", "answers()"));
    ASSERT_EQ(h.run(std::move(steps)), 0) << h.diagnostics();

    size_t drags = 0;
    size_t maximizes = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(h.result(std::string(c.name)), (json{{"ok", c.expected}})) << c.name;
        for (const auto& e : c.expected) {
            for (const auto& command : e["sent"])
                ++(command == kDrag ? drags : maximizes);
        }
    }

    // Each command crossed the bridge and the window plugin answered it.
    const auto answers = h.result("answers");
    ASSERT_EQ(answers["ok"].size(), drags + maximizes) << answers.dump();
    for (const auto& answer : answers["ok"])
        EXPECT_EQ(answer, (json{{"ok", true}, {"body", "null"}}));
    const auto requests = h.scheme_requests();
    auto posted = [&](std::string_view command) {
        const std::string url = "ipc://localhost/plugin%3Awindow%7C" + std::string(command);
        return static_cast<size_t>(std::count_if(requests.begin(), requests.end(), [&](const auto& r) {
            return r.method == "POST" && r.url == url;
        }));
    };
    EXPECT_EQ(posted("start_dragging"), drags);
    EXPECT_EQ(posted("internal_toggle_maximize"), maximizes);
}

// The real pointer: a press and move on the bar carries the window along; a double click
// without movement asks to maximize once, one that moves before its release does not.
TEST(DragRegions, the_real_pointer_moves_the_window_and_a_still_double_click_asks_to_maximize_once) {
    AppHarness h({.page = "/builtin.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    Pointer pointer;
    const std::string pointer_error = pointer.open();
    ASSERT_EQ(pointer_error, "");

    platform::PhysicalPosition before{};
    platform::PhysicalPosition after{};
    platform::PhysicalPosition press{};
    // A point of the page (the bar fills its top 200 pixels) on the screen, where the
    // window is now.
    auto screen_point = [&](int x, int y) {
        const auto origin = h.window()->inner_position();
        return platform::PhysicalPosition{origin.x + x, origin.y + y};
    };
    // Two presses and releases in one go, the second release `moved` pixels to the right.
    auto double_click = [&](int x, int y, int moved) {
        const auto at = screen_point(x, y);
        pointer.move_to(at.x, at.y);
        pointer.press();
        pointer.release();
        pointer.press();
        if (moved)
            pointer.move_to(at.x + moved, at.y);
        pointer.release();
    };
    auto two_releases = "until(() => log.filter((e) => e.startsWith('mouseup')).length === 2)"
                        ".then(() => log.splice(0))";

    const int code = h.run({
        h.page_loaded("/builtin.html"),
        h.call([&] {
            before = h.window()->outer_position();
            press = screen_point(200, 100);
            pointer.move_to(press.x, press.y);
            pointer.press();
        }),
        // The move begins once the window plugin has answered.
        h.evaluate("drag-answered", "until(() => calls.length === 1).then(() => calls[0].answer)"),
        h.call([&] {
            pointer.move_to(press.x + 60, press.y + 30);
            pointer.move_to(press.x + 150, press.y + 80);
            pointer.release();
        }),
        [&] {
            after = h.window()->outer_position();
            return after == platform::PhysicalPosition{before.x + 150, before.y + 80};
        },
        h.evaluate("drag", "log.splice(0)"),
        h.call([&] { double_click(600, 100, 0); }),
        h.evaluate("still", two_releases),
        h.call([&] { double_click(900, 100, 3); }),
        h.evaluate("moved", two_releases),
        h.evaluate("answers", "answers()"),
    });
    ASSERT_EQ(code, 0) << h.diagnostics() << "\nthe window was at " << before.x << "," << before.y
                       << ", last seen at " << after.x << "," << after.y;

    EXPECT_EQ(h.result("drag-answered"), (json{{"ok", {{"ok", true}, {"body", "null"}}}}));
    // The release ended the move, so the page never saw it.
    EXPECT_EQ(h.result("drag"), (json{{"ok", {"mousedown 1", kDrag}}}));
    EXPECT_EQ(h.result("still"),
              (json{{"ok", {"mousedown 1", kDrag, "mouseup 1", "mousedown 2", "mouseup 2", kMaximize}}}));
    // There is no window manager on this display to maximize the window, so the command's
    // arrival is what can be seen.
    EXPECT_EQ(h.result("moved"),
              (json{{"ok", {"mousedown 1", kDrag, "mouseup 1", "mousedown 2", "mouseup 2"}}}));
    const auto answers = h.result("answers")["ok"];
    EXPECT_EQ(answers.size(), 4u);
    for (const auto& answer : answers)
        EXPECT_EQ(answer, (json{{"ok", true}, {"body", "null"}}));
}

} // namespace
} // namespace orvane::e2e

// Links and the opener commands in the real web view: outward link clicks by a real
// pointer go to the desktop's launcher (a recording xdg-open first on PATH) and leave
// the page where it is, other clicks stay with the web view, and the commands' refusals
// and the file manager call (a recording FileManager1 on a private session bus).

#include "app_harness.h"
#include "keyboard.h"
#include "pointer.h"
#include "recording_opener.h"
#include "session_bus.h"

#include "shell/plugin_order.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvane::e2e {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Gives the shape h.result has for a page expression that succeeded. Refused commands are compared
// with an {"error": text} object instead.
json ok(json value) {
    return json{{"ok", std::move(value)}};
}

TEST(Opener, outward_link_clicks_go_to_the_launcher_and_leave_the_page_while_other_clicks_stay_with_it) {
    PrivateSessionBus bus;
    if (auto failed = bus.start(); !failed.empty())
        GTEST_SKIP() << "needs a session bus: " << failed;
    FakeFileManager files;
    ASSERT_EQ(files.start(), "");
    RecordingOpener opener;
    // The space in the name has to reach the file manager as %20, which the last check of this
    // test looks for.
    const std::string existing = (opener.dir() / "shown file.txt").string();
    std::ofstream(existing) << "x";

    AppHarness h({.page = "/links.html", .plugins = service_plugins()});
    ASSERT_TRUE(h.ok()) << h.error();
    Pointer pointer;
    ASSERT_EQ(pointer.open(), "");
    Keyboard keyboard;
    ASSERT_EQ(keyboard.open(), "");
    // A click in the middle of the link placed `top` pixels down the page.
    auto click = [&](int top) {
        // The pointer moves in screen coordinates, so the window's place is read at each click.
        // With the content at (100, 50), click(300) presses at (400, 380).
        const auto origin = h.window()->inner_position();
        pointer.move_to(origin.x + 300, origin.y + top + 30);
        pointer.press();
        pointer.release();
    };
    // Waits in the page for exactly n recorded clicks and returns a copy of the list. The count is
    // part of the result's name, so the last list is read as "clicks 4".
    auto clicks_seen = [&](int n) {
        return h.evaluate("clicks " + std::to_string(n),
                          "until(() => clicks.length === " + std::to_string(n) +
                              ").then(() => clicks.slice())");
    };
    // n is held by value because the step is polled after this helper has returned.
    auto launched = [&](size_t n) { return [&opener, n] { return opener.opened().size() >= n; }; };
    // The dumped JSON is also a JavaScript expression, so quotes or spaces in a path arrive
    // intact.
    auto invoke = [](const std::string& command, const json& args) {
        return "__VOSSA_INTERNALS__.invoke('plugin:opener|" + command + "', " + args.dump() + ")";
    };

    // Each outward click waits for both the page and the launcher before the next one, which fixes
    // the launch order compared below. The click at 700 loads another document, so every step that
    // needs /links.html comes before it.
    const int code = h.run({
        h.page_loaded("/links.html"),
        h.call([&] { click(300); }),
        clicks_seen(1),
        launched(1),
        h.call([&] {
            keyboard.press("Shift_L");
            click(400);
            keyboard.release("Shift_L");
        }),
        clicks_seen(2),
        launched(2),
        h.call([&] { click(500); }),
        clicks_seen(3),
        launched(3),
        h.call([&] { click(600); }),
        clicks_seen(4),
        h.evaluate("file url", invoke("open_url", {{"url", "file:///etc/passwd"}})),
        h.evaluate("missing", invoke("reveal_item_in_dir", {{"paths", {"/nonexistent/orvane-file"}}})),
        h.evaluate("reveal", invoke("reveal_item_in_dir", {{"paths", {existing}}})),
        h.evaluate("still here", "location.pathname"),
        h.call([&] { click(700); }),
        h.page_loaded("/other.html"),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();

    // The fourth list holds the whole history. The first three clicks were taken from the web
    // view; the "js" link was left to it.
    EXPECT_EQ(h.result("clicks 4"), ok({{{"link", "blank"}, {"prevented", true}, {"shift", false}},
                                        {{"link", "shift"}, {"prevented", true}, {"shift", true}},
                                        {{"link", "inner"}, {"prevented", true}, {"shift", false}},
                                        {{"link", "js"}, {"prevented", false}, {"shift", false}}}));
    EXPECT_EQ(opener.opened(),
              (std::vector<std::string>{"https://example.com/blank?x=1", "https://example.com/shift",
                                        "mailto:someone@example.com"}));
    EXPECT_EQ(h.result("still here"), ok("/links.html"));
    EXPECT_EQ(h.result("file url"), (json{{"error", "Not allowed to open url file:///etc/passwd"}}));
    EXPECT_EQ(h.result("missing"), (json{{"error", "No such file or directory (os error 2)"}}));
    EXPECT_EQ(h.result("reveal"), ok(nullptr));
    const std::string canonical = fs::canonical(existing).string();
    // There is one call although the command ran twice: the missing path was refused before the
    // file manager was asked.
    EXPECT_EQ(files.calls(),
              (std::vector<std::vector<std::string>>{
                  {"file://" + canonical.substr(0, canonical.rfind('/')) + "/shown%20file.txt"}}));
}

} // namespace
} // namespace orvane::e2e

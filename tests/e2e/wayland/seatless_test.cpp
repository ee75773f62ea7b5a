// The whole shell on Wayland under weston with no seat at all (no keyboard, no pointer):
// it starts, the page's calls answer, and what needs a pointer answers without one
// instead of ending or freezing the shell.

#include "../../common/command_grants.h"
#include "app_harness.h"
#include "echo_plugin.h"
#include "wayland_fixture.h"

#include <gtest/gtest.h>

namespace orvane::e2e {
namespace {

using nlohmann::json;

std::string invoke(const std::string& command, const json& args = json::object()) {
    return "__VOSSA_INTERNALS__.invoke(" + json(command).dump() + ", " + args.dump() + ")";
}

class WaylandWithoutSeat : public WaylandDesktop {
  protected:
    // GDK's Wayland keymap is the default seat's keyboard's; with no seat, each lookup
    // (GTK makes them for bindings and accelerators) says so. The shell makes none itself.
    bool expected(const std::string& warning) const override {
        return warning == "Gdk: gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed";
    }
};

TEST_F(WaylandWithoutSeat, pointer_commands_answer_and_the_shell_keeps_answering) {
    ASSERT_FALSE(compositor().has_seat());
    AppHarness h({.page = "/blank.html",
                  .plugins = {echo_plugin()},
                  .authority = testing::grant_commands(
                      {{"window", "start_dragging start_resize_dragging cursor_position set_cursor_position "
                                  "set_cursor_grab set_cursor_icon internal_toggle_maximize"},
                       {"menu", "new popup"},
                       {"notification", "notify"}})});
    ASSERT_TRUE(h.ok()) << h.error();
    const std::pair<const char*, std::string> calls[] = {
        {"start_dragging", invoke("plugin:window|start_dragging")},
        {"start_resize_dragging", invoke("plugin:window|start_resize_dragging", {{"value", "East"}})},
        {"cursor_position", invoke("plugin:window|cursor_position")},
        {"set_cursor_position",
         invoke("plugin:window|set_cursor_position", {{"value", {{"Logical", {{"x", 1}, {"y", 1}}}}}})},
        {"set_cursor_grab", invoke("plugin:window|set_cursor_grab", {{"value", true}})},
        {"set_cursor_icon", invoke("plugin:window|set_cursor_icon", {{"value", "hand"}})},
        {"popup", "__VOSSA_INTERNALS__.invoke('plugin:menu|new', {kind: 'Menu', options: {items: "
                  "[{text: 'x'}]}, handler: '__CHANNEL__:' + __VOSSA_INTERNALS__.transformCallback(() => "
                  "{})}).then(([rid]) => __VOSSA_INTERNALS__.invoke('plugin:menu|popup', {rid, "
                  "kind: 'Menu'}))"},
        {"still-answers", invoke("plugin:notification|notify", {{"n", 1}})},
    };
    std::vector<AppHarness::Step> steps{h.page_loaded("/blank.html")};
    for (const auto& [name, expression] : calls)
        steps.push_back(h.evaluate(name, expression));
    ASSERT_EQ(h.run(std::move(steps)), 0) << h.diagnostics();

    for (const char* name :
         {"start_dragging", "start_resize_dragging", "set_cursor_position", "set_cursor_icon"})
        EXPECT_EQ(h.result(name), (json{{"ok", nullptr}})) << name;
    EXPECT_EQ(h.result("cursor_position"), (json{{"ok", {{"x", 0}, {"y", 0}}}}));
    EXPECT_EQ(h.result("set_cursor_grab"),
              (json{{"error", "failed to grab the cursor: there is no pointer"}}));
    EXPECT_EQ(h.result("popup"), (json{{"ok", nullptr}}));
    EXPECT_EQ(h.result("still-answers"), (json{{"ok", {{"json", {{"n", 1}}}}}}));
}

} // namespace
} // namespace orvane::e2e

// The page's desktop services on Wayland: an outward link clicked with the compositor's
// pointer goes to the desktop's launcher (a recording xdg-open first on PATH), and a
// second launch hands its deep links to the running shell over the private session bus.

#include "app_harness.h"
#include "session_bus.h"
#include "wayland_fixture.h"
#include "wayland_steps.h"

#include "shell/plugin_order.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::e2e {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// An xdg-open first on PATH that appends its arguments to a file.
class RecordingOpener {
  public:
    RecordingOpener() {
        char name[] = "/tmp/orvane-opener-XXXXXX";
        m_dir = ::mkdtemp(name);
        const fs::path program = m_dir / "xdg-open";
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" << (m_dir / "opened").string()
                               << "\"\n";
        fs::permissions(program, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        m_path = path ? path : "/usr/bin:/bin";
        ::setenv("PATH", (m_dir.string() + ":" + m_path).c_str(), 1);
    }
    ~RecordingOpener() {
        ::setenv("PATH", m_path.c_str(), 1);
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    std::vector<std::string> opened() const {
        std::ifstream in(m_dir / "opened");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

  private:
    fs::path m_dir;
    std::string m_path;
};

using WaylandServices = WaylandDesktop;

TEST_F(WaylandServices, a_clicked_outward_link_opens_outside_and_a_second_launch_hands_over_its_deep_link) {
    PrivateSessionBus bus;
    ASSERT_EQ(bus.start(), "");
    RecordingOpener opener;
    AppHarness h({.page = "/links.html", .plugins = service_plugins()});
    ASSERT_TRUE(h.ok()) << h.error();
    ASSERT_EQ(h.platform().single_instance().claim("com.orvane.app", {}), platform::InstanceRole::Primary);
    platform::PhysicalPosition page{};
    pid_t second = -1;
    int second_status = -1;
    std::vector<AppHarness::Step> steps{h.page_loaded("/links.html")};
    for (auto& step : locate_page(h, "page", output_centre(), page))
        steps.push_back(std::move(step));
    for (auto& step : std::vector<AppHarness::Step>{
             // The first link spans the page's x 100..500 and y 300..360.
             h.call([&page] {
                 compositor().move_to(page.x + 300, page.y + 330);
                 compositor().button(evdev::kLeftButton, true);
                 compositor().button(evdev::kLeftButton, false);
             }),
             h.evaluate("clicks", "until(() => clicks.length === 1).then(() => clicks.slice())"),
             [&opener] { return !opener.opened().empty(); },
             h.execute("location.href = '/events.html'"),
             h.page_loaded("/events.html"),
             h.evaluate("listen", "listenAs('link', 'deep-link://new-url', {kind: 'Any'})"),
             h.call([&] {
                 second = ::fork();
                 if (second == 0) {
                     ::execl(ORVANE_E2E_SHELL, ORVANE_E2E_SHELL, "orvane:from/wayland",
                             static_cast<char*>(nullptr));
                     ::_exit(127);
                 }
             }),
             [&] { return ::waitpid(second, &second_status, WNOHANG) == second; },
             h.wait_for("link"),
         })
        steps.push_back(std::move(step));
    const int code = h.run(std::move(steps));
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_EQ(h.result("clicks"),
              (json{{"ok", {{{"link", "blank"}, {"prevented", true}, {"shift", false}}}}}));
    EXPECT_EQ(opener.opened(), (std::vector<std::string>{"https://example.com/blank?x=1"}));
    EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0) << second_status;
    EXPECT_EQ(h.result("link")["payload"], (json{"orvane:from/wayland"})) << h.result("link");
}

} // namespace
} // namespace orvane::e2e

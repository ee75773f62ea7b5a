// The whole update journey as a person sees it: the release tool makes release 0.1.6 of a
// throw-away bundle, an HTTPS server on 127.0.0.1 serves its manifest and archive, and the
// shell 0.1.5, running from a bundle in a temporary directory and pointed at that server by
// its build settings, checks (the page sees the summary), downloads with progress events,
// installs and restarts; the new process is release 0.1.6.

#include "shell_process.h"

#include "../common/local_servers.h"
#include "../common/minisign_program.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace orvane::e2e;
using nlohmann::json;

constexpr int kPagePort = 23000;    // the journey shells' window `main` loads /journey here
constexpr int kReleasePort = 23443; // their release host is 127.0.0.1:23443

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Serves the journey page and keeps what its instances report, in arrival order.
class JourneyPageServer {
  public:
    JourneyPageServer() {
        m_server.Get("/journey", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(read_text(fs::path(ORVANE_E2E_PAGES_DIR) / "journey.html"), "text/html");
        });
        m_server.Post(R"(/report/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(m_mutex);
                m_reports.push_back({req.matches[1], json::parse(req.body, nullptr, false)});
            }
            m_changed.notify_all();
            res.set_content("", "text/plain");
        });
        m_bound = m_server.bind_to_port("127.0.0.1", kPagePort);
        if (m_bound)
            m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~JourneyPageServer() {
        m_server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool bound() const { return m_bound; }

    // The `n`th report of `kind` (counted from 0), waiting for it; none after the limit
    // or once an instance reported an error.
    std::optional<json> wait_for(const std::string& kind, size_t n = 0, std::chrono::seconds limit = 60s) {
        std::unique_lock lock(m_mutex);
        std::optional<json> found;
        m_changed.wait_for(lock, limit, [&] {
            size_t seen = 0;
            for (const auto& [k, value] : m_reports) {
                if (k == "error")
                    return true;
                if (k == kind && seen++ == n) {
                    found = value;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::string all() {
        std::lock_guard lock(m_mutex);
        std::string text;
        for (const auto& [k, value] : m_reports)
            text += k + ": " + value.dump() + "\n";
        return text;
    }

  private:
    httplib::Server m_server;
    std::thread m_thread;
    bool m_bound = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<std::string, json>> m_reports;
};

class UpdateJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        char tmpl[] = "/tmp/orvane-journey-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directories(dir / "tmp");
        ASSERT_TRUE(pages.bound()) << "port " << kPagePort << " is taken";
        // The release tool writes here; the server serves only a directory that exists.
        fs::create_directories(dir / "release");
        ASSERT_TRUE(releases.routes().set_mount_point("/downloads/macos", (dir / "release").string()));
    }
    void TearDown() override {
        end_shells_under(dir);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A bundle "Orvane.app" whose executable is `shell` and whose resources say `version`.
    void make_bundle(const fs::path& bundle, const fs::path& shell, const std::string& version) {
        auto contents = bundle / "Contents";
        copy_executable(shell, contents / "MacOS" / "Orvane");
        write_info_plist(contents, "Orvane");
        fs::create_directories(contents / "Resources");
        std::ofstream(contents / "Resources" / "release.txt") << version;
        fs::create_directories(contents / "Frameworks" / "Kit.framework" / "Versions" / "A");
        std::ofstream(contents / "Frameworks" / "Kit.framework" / "Versions" / "A" / "Kit") << version;
        fs::create_symlink("Versions/A/Kit", contents / "Frameworks" / "Kit.framework" / "Kit");
    }

    fs::path dir;
    JourneyPageServer pages;
    orvane::testing::LocalServer releases{true};
};

TEST_F(UpdateJourney, release_0_1_6_is_checked_downloaded_installed_and_running_after_the_restart) {
    // The release, made by the tool as a publisher would.
    make_bundle(dir / "build" / "Orvane.app", ORVANE_E2E_JOURNEY_SHELL_016, "0.1.6");
    std::string make_release = std::string("'") + ORVANE_RELEASE_TOOL + "' --bundle '" +
                               (dir / "build" / "Orvane.app").string() +
                               "' --version 0.1.6 --notes 'Faster start' --key '" + ORVANE_E2E_RELEASE_KEY +
                               "' --base-url https://127.0.0.1:" + std::to_string(kReleasePort) +
                               "/downloads/macos --out '" + (dir / "release").string() + "' >/dev/null";
    ASSERT_EQ(std::system(make_release.c_str()), 0) << make_release;
    const auto archive_size = fs::file_size(dir / "release" / "Orvane_0.1.6.app.tar.gz");
    ASSERT_TRUE(releases.start(kReleasePort)) << "port " << kReleasePort << " is taken";

    // The installed release 0.1.5, its installation's temporary directories in dir/tmp.
    auto installed = dir / "Applications" / "Orvane.app";
    make_bundle(installed, ORVANE_E2E_JOURNEY_SHELL_015, "0.1.5");
    auto executable = installed / "Contents" / "MacOS" / "Orvane";
    StartedShell first = start_shell_process(executable, {}, {"TMPDIR=" + (dir / "tmp").string()});
    ASSERT_GT(first.pid, 0);
    EventLines lines(first.out);

    EXPECT_EQ(pages.wait_for("version"), json("0.1.5")) << pages.all();
    auto summary = pages.wait_for("summary");
    ASSERT_TRUE(summary) << pages.all();
    EXPECT_EQ((*summary)["currentVersion"], "0.1.5");
    EXPECT_EQ((*summary)["version"], "0.1.6");
    EXPECT_EQ((*summary)["body"], "Faster start");
    EXPECT_EQ((*summary)["rawJson"]["platforms"]["darwin-x86_64-app"]["url"],
              "https://127.0.0.1:" + std::to_string(kReleasePort) +
                  "/downloads/macos/Orvane_0.1.6.app.tar.gz");

    // Started with the length, pieces adding up to it, Finished, then the end marker.
    auto events = pages.wait_for("events");
    ASSERT_TRUE(events && events->is_array() && events->size() >= 4) << pages.all();
    EXPECT_EQ(events->front()["message"],
              (json{{"event", "Started"}, {"data", {{"contentLength", archive_size}}}}));
    std::uintmax_t received = 0;
    for (size_t i = 1; i + 2 < events->size(); ++i) {
        EXPECT_EQ((*events)[i]["message"]["event"], "Progress");
        received += (*events)[i]["message"]["data"]["chunkLength"].get<std::uintmax_t>();
    }
    EXPECT_EQ(received, archive_size);
    EXPECT_EQ((*events)[events->size() - 2]["message"], (json{{"event", "Finished"}}));
    EXPECT_EQ(events->back()["end"], true);

    EXPECT_EQ(pages.wait_for("installed"), json(true)) << pages.all();
    EXPECT_EQ(read_text(installed / "Contents" / "Resources" / "release.txt"), "0.1.6");
    EXPECT_TRUE(fs::is_symlink(installed / "Contents" / "Frameworks" / "Kit.framework" / "Kit"));
    for (const auto& place : {dir / "tmp", dir / "Applications"}) {
        for (const auto& entry : fs::directory_iterator(place))
            EXPECT_EQ(entry.path().filename().string().find("vossa_"), std::string::npos)
                << entry.path() << ": the installation's temporary directories must be gone";
    }

    // The restart: the old process ends with 0, the bundle's new executable runs.
    EXPECT_EQ(lines.wait_for("run-event ExitRequested "), "run-event ExitRequested 2147483647");
    auto status = wait_exit(first.pid);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_EQ(pages.wait_for("version", 1), json("0.1.6")) << pages.all();
    auto relaunched = shells_under(dir);
    ASSERT_EQ(relaunched.size(), 1u);
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(relaunched.front()) + "/exe"), executable);

    // Last, so that a skip leaves the whole journey checked.
    if (!orvane::testing::have_minisign_program())
        GTEST_SKIP() << orvane::testing::kNoMinisignProgram << "; the release was not cross-checked with it";
    EXPECT_EQ(std::system(("minisign -Vm '" + (dir / "release" / "Orvane_0.1.6.app.tar.gz").string() +
                           "' -p '" + ORVANE_E2E_RELEASE_KEY + ".pub' >/dev/null")
                              .c_str()),
              0);
}

} // namespace

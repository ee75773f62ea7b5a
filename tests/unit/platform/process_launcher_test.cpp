/*
 * Runs ProcessLauncher against shell scripts that the test itself puts first on PATH. The launcher
 * finds such a script by name, the script leaves a report of its arguments, streams and session,
 * and the test reads that back through seen(). FakePrograms changes PATH for the whole process, so
 * it has to exist before the launcher is called and outlive the call.
 */
#include "platform/process_launcher.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvane;
using namespace orvane::platform;
namespace fs = std::filesystem;

namespace {

// A folder of stand-in programs first on PATH for the test's lifetime. Each stand-in
// writes what it saw to "<name>.seen" and exits with the status an argument asks for
// ("exit-3").
class FakePrograms {
  public:
    // mkdtemp fills in the X characters in place, so the template has to be a writable array. The
    // old PATH stays behind the new folder because the scripts themselves need tools such as cut,
    // readlink and mv.
    FakePrograms() {
        char name[] = "/tmp/orvane-launcher-XXXXXX";
        m_dir = ::mkdtemp(name);
        if (const char* path = std::getenv("PATH"))
            m_old_path = path;
        ::setenv("PATH", (m_dir.string() + ":" + m_old_path.value_or("/usr/bin:/bin")).c_str(), 1);
    }
    ~FakePrograms() {
        if (m_old_path)
            ::setenv("PATH", m_old_path->c_str(), 1);
        // The overload with an error code is used because an exception must not leave a
        // destructor.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    // The report goes to a .tmp file that is then renamed, so seen(), which polls for the final
    // name, does not read half a report. Field 6 of /proc/PID/stat is the session id, printed next
    // to the process id.
    void add(const std::string& program) {
        const fs::path file = m_dir / program;
        std::ofstream(file)
            << "#!/bin/sh\n"
            << "seen=\"" << seen_path(program)
            << "\"\n"
            // Read before the report's own redirection replaces them.
            << "streams=\"stdin:$(readlink /proc/$$/fd/0) stdout:$(readlink /proc/$$/fd/1)"
            << " stderr:$(readlink /proc/$$/fd/2)\"\n"
            << "{\n"
            << "  echo \"args:$*\"\n"
            << "  for s in $streams; do echo \"$s\"; done\n"
            << "  echo \"leader:$(cut -d' ' -f6 /proc/$$/stat)=$$\"\n"
            << "} > \"$seen.tmp\" && mv \"$seen.tmp\" \"$seen\"\n"
            << "for a in \"$@\"; do case \"$a\" in exit-*) exit \"${a#exit-}\";; esac; done\n";
        fs::permissions(file, fs::perms::owner_all);
    }
    fs::path seen_path(const std::string& program) const { return m_dir / (program + ".seen"); }
    // What the program wrote, once it has (a detached program may still be starting).
    std::string seen(const std::string& program) const {
        // Waits at most 500 times 10 ms, about 5 s. After that the file cannot be opened and the
        // result is empty, so the caller's search fails instead of hanging.
        for (int i = 0; i < 500 && !fs::exists(seen_path(program)); ++i)
            ::usleep(10000);
        std::ifstream in(seen_path(program));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    fs::path m_dir;
    std::optional<std::string> m_old_path;
};

TEST(ProcessLauncher, texts_name_the_command_and_the_status_as_people_read_them) {
    EXPECT_EQ(open_command("https://x/"), (LaunchCommand{"xdg-open", {"https://x/"}}));
    // The "--" ends the options, so an application id or path that begins with a dash is not read
    // as one.
    EXPECT_EQ(open_with_command("/a b.txt", "org.gnome.gedit"),
              (LaunchCommand{"gtk-launch", {"--", "org.gnome.gedit", "/a b.txt"}}));
    EXPECT_EQ(command_line_text({"gtk-launch", {"vlc", "/a b.mp4"}}), "\"gtk-launch\" \"vlc\" \"/a b.mp4\"");

    struct Case {
        int status;
        const char* text;
    };
    // Raw wait statuses as Linux packs them: the exit code in bits 8 to 15, the signal in the low
    // 7 bits, 0x80 for a core dump. SIGSEGV | 0x80 is 11 + 128 = 139.
    const Case cases[] = {
        {0, "exit status: 0"},
        {3 << 8, "exit status: 3"},
        {SIGKILL, "signal: 9 (SIGKILL)"},
        {SIGSEGV | 0x80, "signal: 11 (SIGSEGV) (core dumped)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wait_status_text(c.status), c.text) << c.status;
}

TEST(ProcessLauncher, open_starts_the_opener_detached_in_a_session_of_its_own_with_null_streams) {
    FakePrograms fakes;
    fakes.add("xdg-open");
    ProcessLauncher launcher;
    ASSERT_TRUE(launcher.open("https://example.com/a b?q=1"));
    const std::string seen = fakes.seen("xdg-open");
    EXPECT_NE(seen.find("args:https://example.com/a b?q=1\n"), std::string::npos) << seen;
    for (const char* stream : {"stdin", "stdout", "stderr"})
        EXPECT_NE(seen.find(std::string(stream) + ":/dev/null\n"), std::string::npos) << seen;
    // Its session id is its own process id: setsid ran before the program.
    const auto leader = seen.find("leader:");
    ASSERT_NE(leader, std::string::npos) << seen;
    // Skips the 7 characters of "leader:" and stops at the line end, leaving text such as
    // 4312=4312 whose halves must match.
    const std::string ids = seen.substr(leader + 7, seen.find('\n', leader) - leader - 7);
    EXPECT_EQ(ids.substr(0, ids.find('=')), ids.substr(ids.find('=') + 1)) << seen;
}

TEST(ProcessLauncher, open_with_waits_for_the_launcher_and_reports_a_non_zero_exit) {
    FakePrograms fakes;
    fakes.add("gtk-launch");
    ProcessLauncher launcher;
    ASSERT_TRUE(launcher.open_with("/tmp/file.txt", "viewer"));
    EXPECT_NE(fakes.seen("gtk-launch").find("args:-- viewer /tmp/file.txt\n"), std::string::npos);

    auto failed = launcher.open_with("/tmp/file.txt", "exit-3");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message,
              "Launcher \"gtk-launch\" \"--\" \"exit-3\" \"/tmp/file.txt\" failed with exit status: 3");
}

TEST(ProcessLauncher, a_program_that_is_not_there_fails_to_start_with_the_system_text) {
    // Needed for its destructor, which puts PATH back after the test has replaced it.
    FakePrograms fakes;
    ::setenv("PATH", "/nonexistent-orvane-path", 1);
    ProcessLauncher launcher;
    EXPECT_EQ(launcher.open("https://x/").error().message, "No such file or directory (os error 2)");
    EXPECT_EQ(launcher.open_with("https://x/", "app").error().message,
              "No such file or directory (os error 2)");
}

} // namespace

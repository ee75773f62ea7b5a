#pragma once

// Running the real shell as a process of its own from a throw-away bundle, as the restart
// and update tests do: starting it with its run-event lines on a pipe, reading those
// lines, waiting for it to end, and finding the instances it relaunched (the test process
// adopts orphans as a child subreaper, so they become its children).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::e2e {

// Reads the shells' run-event lines from one pipe; every instance writes to it.
class EventLines {
  public:
    explicit EventLines(int fd) : m_fd(fd) {}
    ~EventLines();
    EventLines(const EventLines&) = delete;
    EventLines& operator=(const EventLines&) = delete;

    // Waits for a line holding `prefix` and answers it from there; none after the limit.
    // Other programs of the shells (the web engine's helpers) share the pipe, so a report
    // may follow their text on the same line.
    std::optional<std::string> wait_for(const std::string& prefix,
                                        std::chrono::seconds limit = std::chrono::seconds(45));
    const std::vector<std::string>& all() const { return m_lines; }

  private:
    int m_fd;
    std::vector<std::string> m_lines;
    size_t m_next = 0;
    std::string m_partial;
};

struct StartedShell {
    pid_t pid = -1;
    int out = -1; // its standard output
};

// Starts `program` with `args` (and `environment` added to this process's) and its
// standard output on a pipe.
StartedShell start_shell_process(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& environment = {});

// Waits for `pid` to end; its status, or none after the limit.
std::optional<int> wait_exit(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(30));

// The command line of a running process.
std::vector<std::string> command_line(pid_t pid);

// The processes (children of this one) whose executable lies under `dir`.
std::vector<pid_t> shells_under(const std::filesystem::path& dir);

// Ends every shell under `dir` and reaps the adopted helpers of ended ones.
void end_shells_under(const std::filesystem::path& dir);

// Copies the built shell `from` to `to`, executable.
void copy_executable(const std::filesystem::path& from, const std::filesystem::path& to);

// A bundle's "Contents/Info.plist" naming `executable` as its "CFBundleExecutable".
void write_info_plist(const std::filesystem::path& contents, const std::string& executable);

} // namespace orvane::e2e

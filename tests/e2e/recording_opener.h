#pragma once

// An xdg-open first on PATH that appends its arguments to a file, one line a call; PATH
// is put back when it goes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvane::e2e {

class RecordingOpener {
  public:
    RecordingOpener() {
        char name[] = "/tmp/orvane-opener-XXXXXX";
        m_dir = ::mkdtemp(name);
        const std::filesystem::path program = m_dir / "xdg-open";
        // The temporary stream closes when this statement ends, so the script is complete before
        // anything runs it. `$*` joins arguments with spaces: `xdg-open a b` records `a b`.
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"" << (m_dir / "opened").string()
                               << "\"\n";
        // A newly written file has no execute bit, and a PATH search needs one.
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        // Copied, since the setenv below may invalidate what getenv returned.
        m_path = path ? path : "/usr/bin:/bin";
        ::setenv("PATH", (m_dir.string() + ":" + m_path).c_str(), 1);
    }
    ~RecordingOpener() {
        ::setenv("PATH", m_path.c_str(), 1);
        // With an error code, remove_all reports a failed removal here instead of throwing out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    std::vector<std::string> opened() const {
        // Until the first call the file does not exist; the read then fails at once and the answer
        // is empty.
        std::ifstream in(m_dir / "opened");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    const std::filesystem::path& dir() const { return m_dir; }

  private:
    std::filesystem::path m_dir;
    std::string m_path;
};

} // namespace orvane::e2e

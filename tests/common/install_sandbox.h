#pragma once

// A throw-away place for the installer's tests: a directory holding the installed bundle
// and a private temporary directory (TMPDIR points at it while the sandbox lives), so the
// installation's own directories, beside the bundle or in the temporary directory, can be
// looked for afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

namespace fs = std::filesystem;

inline std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A minimal application bundle whose version file says `version`.
inline void make_bundle(const fs::path& bundle, const std::string& version) {
    write_text(bundle / "Contents" / "Info.plist", "<plist><dict><key>CFBundleExecutable</key>"
                                                   "<string>App</string></dict></plist>\n");
    write_text(bundle / "Contents" / "MacOS" / "App", "#!/bin/sh\necho " + version + "\n");
    fs::permissions(bundle / "Contents" / "MacOS" / "App", fs::perms(0755));
    write_text(bundle / "Contents" / "Resources" / "version.txt", version);
}

class InstallSandbox {
  public:
    InstallSandbox() {
        std::string pattern = (fs::temp_directory_path() / "orvane-install-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        tmp = root / "tmp";
        fs::create_directories(tmp);
        if (const char* old = std::getenv("TMPDIR"))
            m_old_tmpdir = old;
        ::setenv("TMPDIR", tmp.c_str(), 1);
    }
    ~InstallSandbox() {
        if (m_old_tmpdir)
            ::setenv("TMPDIR", m_old_tmpdir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ec;
        // A test may have locked a directory; open it again before removing.
        for (auto it = fs::recursive_directory_iterator(root, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(root, ec);
    }
    InstallSandbox(const InstallSandbox&) = delete;
    InstallSandbox& operator=(const InstallSandbox&) = delete;

    // What is left in the private temporary directory.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(tmp))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // What else is in the bundle's directory.
    static std::vector<std::string> beside(const fs::path& bundle) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(bundle.parent_path())) {
            if (entry.path().filename() != bundle.filename())
                names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path root;
    fs::path tmp;

  private:
    std::optional<std::string> m_old_tmpdir;
};

} // namespace orvane::testing

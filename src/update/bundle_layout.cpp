/*
 * Judges whether a bundle directory could be started, from its files alone and without running
 * anything. A name found in Info.plist settles the matter by itself: if that file is not
 * executable, the others in Contents/MacOS are not tried. The directory is searched only when no
 * name is found.
 */
#include "update/bundle_layout.h"

#include "support/property_list.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace orvane::update {

namespace {

namespace fs = std::filesystem;

// A regular file with an execute bit, through a symbolic link too (as exec would).
bool executable_file(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

// An Info.plist that cannot be opened gives no name rather than an error, so the caller goes on to
// search the directory.
std::optional<std::string> named_executable(const fs::path& contents) {
    std::ifstream in(contents / "Info.plist", std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    return property_list_string(bytes, "CFBundleExecutable");
}

} // namespace

Result<void> check_bundle_starts(const fs::path& bundle) {
    auto contents = bundle / "Contents";
    auto macos = contents / "MacOS";
    std::error_code ec;
    if (!fs::is_directory(macos, ec))
        return make_error("it has no Contents/MacOS directory");
    if (auto name = named_executable(contents)) {
        // The name is joined to the MacOS path, so it must be a single component: `../run` is
        // refused for its slash.
        if (name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos)
            return make_error("its Info.plist names `" + *name +
                              "` as its executable, which is no file name");
        if (!executable_file(macos / *name))
            return make_error("Contents/MacOS/" + *name +
                              ", which its Info.plist names, is not an executable file");
        return {};
    }
    // Subdirectories are not entered. A failure to open or step ends the loop through `ec` instead
    // of throwing.
    for (auto it = fs::directory_iterator(macos, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        if (executable_file(it->path()))
            return {};
    }
    return make_error("Contents/MacOS holds no executable file");
}

} // namespace orvane::update

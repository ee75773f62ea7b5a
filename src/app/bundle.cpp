/*
 * Derives bundle locations from the path of an executable. Only the relaunch side reads the disk,
 * since it needs the name stored in the property list; the install side works on the path text
 * alone.
 */
#include "app/bundle.h"

#include "support/property_list.h"

#include <fstream>
#include <iterator>

namespace orvane {

namespace {

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

std::optional<std::filesystem::path> bundle_executable(const std::filesystem::path& binary) {
    auto macos = binary.parent_path();
    auto contents = macos.parent_path();
    if (macos.filename() != "MacOS" || contents.filename() != "Contents")
        return std::nullopt;
    auto bytes = read_file(contents / "Info.plist");
    if (!bytes)
        return std::nullopt;
    auto name = property_list_string(*bytes, "CFBundleExecutable");
    if (!name)
        return std::nullopt;
    return macos / *name;
}

// Any failure in bundle_executable, such as an unreadable property list, ends in the plain binary,
// so a relaunch always has a target.
std::filesystem::path relaunch_target(const std::filesystem::path& binary) {
    return bundle_executable(binary).value_or(binary);
}

std::optional<std::filesystem::path> update_install_path(const std::filesystem::path& binary) {
    if (!binary.has_parent_path())
        return std::nullopt;
    auto directory = binary.parent_path();
    if (directory.string().find("Contents/MacOS") == std::string::npos)
        return directory;
    // Two steps up: "/Applications/X.app/Contents/MacOS" becomes "/Applications/X.app/Contents",
    // then "/Applications/X.app".
    for (int level = 0; level < 2; ++level) {
        // The parent of "/" is "/" itself, so without this check the climb would stall at the root
        // unnoticed.
        if (!directory.has_relative_path())
            return std::nullopt;
        directory = directory.parent_path();
    }
    return directory;
}

} // namespace orvane

/*
 * Derives from a binary's path what a relaunch starts and where an update goes. bundle_executable
 * checks the two directory names above the binary, then takes the name from the property list
 * beside them; a step that fails yields nothing, and relaunch_target falls back to the binary.
 * update_install_path goes by the path text alone and reads no file.
 */
#include "app/bundle.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <plist/plist.h>

namespace orvane {

namespace {

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> executable_name(const std::string& plist_bytes) {
    if (plist_bytes.empty() || plist_bytes.size() > UINT32_MAX)
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(plist_bytes.data(), static_cast<uint32_t>(plist_bytes.size()), &root);
    // Frees the tree on each return below; `entry` is borrowed from it and must not be freed
    // separately.
    std::unique_ptr<void, decltype(&plist_free)> owned(root, plist_free);
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        return std::nullopt;
    plist_t entry = plist_dict_get_item(root, "CFBundleExecutable");
    if (!entry || plist_get_node_type(entry) != PLIST_STRING)
        return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(entry, &value);
    if (!value)
        return std::nullopt;
    std::string name(value);
    // plist_get_string_val hands out an allocated copy that the caller has to free.
    std::free(value);
    return name;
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
    auto name = executable_name(*bytes);
    if (!name)
        return std::nullopt;
    return macos / *name;
}

std::filesystem::path relaunch_target(const std::filesystem::path& binary) {
    return bundle_executable(binary).value_or(binary);
}

std::optional<std::filesystem::path> update_install_path(const std::filesystem::path& binary) {
    if (!binary.has_parent_path())
        return std::nullopt;
    auto directory = binary.parent_path();
    if (directory.string().find("Contents/MacOS") == std::string::npos)
        return directory;
    // Two steps up, /A.app/Contents/MacOS becomes /A.app; running out of levels first gives
    // nothing.
    for (int level = 0; level < 2; ++level) {
        if (!directory.has_relative_path())
            return std::nullopt;
        directory = directory.parent_path();
    }
    return directory;
}

} // namespace orvane

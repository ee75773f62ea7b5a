/*
 * Checks how the executable of a macOS bundle is found from the path of a binary. Each test builds
 * a throwaway folder tree, writes an Info.plist into it and passes in the path of a "launcher"
 * file that is not created, so the answers rest on the folder names and the plist. When no usable
 * entry is found, bundle_executable gives an empty result and relaunch_target falls back to the
 * path it was given.
 */
#include "app/bundle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <plist/plist.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the unique suffix over the X's in place, so the template has to be a
        // writable array, not a string literal.
        char tmpl[] = "/tmp/orvane-bundle-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the test process.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::string xml_plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

std::string binary_plist_naming(const std::string& executable) {
    plist_t dict = plist_new_dict();
    // The dictionary takes ownership of the string node, so freeing the dictionary at the end
    // frees both.
    plist_dict_set_item(dict, "CFBundleExecutable", plist_new_string(executable.c_str()));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    // Binary plists can hold zero bytes, so the copy uses the reported length.
    std::string out(bytes, length);
    std::free(bytes);
    plist_free(dict);
    return out;
}

TEST(Bundle, the_executable_is_the_one_info_plist_names_when_the_binary_sits_in_contents_macos) {
    struct Case {
        const char* what;
        std::string plist; // empty: no Info.plist at all
        bool found;
    };
    const Case cases[] = {
        {"XML dictionary", xml_plist("<dict><key>CFBundleExecutable</key><string>Real</string></dict>"),
         true},
        {"binary dictionary", binary_plist_naming("Real"), true},
        {"no Info.plist", "", false},
        {"malformed", "<plist><dict><key>CFBundleExecutable</key>", false},
        {"entry missing", xml_plist("<dict><key>CFBundleName</key><string>Real</string></dict>"), false},
        {"entry not a string", xml_plist("<dict><key>CFBundleExecutable</key><integer>3</integer></dict>"),
         false},
        {"not a dictionary", xml_plist("<array><string>Real</string></array>"), false},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        auto contents = tmp.path / "Test.app" / "Contents";
        fs::create_directories(contents / "MacOS");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the lookup reads it.
        if (!c.plist.empty())
            std::ofstream(contents / "Info.plist", std::ios::binary) << c.plist;
        auto binary = contents / "MacOS" / "launcher";
        auto found = bundle_executable(binary);
        if (c.found) {
            EXPECT_EQ(found, contents / "MacOS" / "Real") << c.what;
            EXPECT_EQ(relaunch_target(binary), contents / "MacOS" / "Real") << c.what;
        } else {
            EXPECT_FALSE(found) << c.what;
            EXPECT_EQ(relaunch_target(binary), binary) << c.what;
        }
    }
}

TEST(Bundle, only_a_macos_folder_inside_a_contents_folder_makes_a_bundle) {
    TempDir tmp;
    const std::string plist = xml_plist("<dict><key>CFBundleExecutable</key><string>Real</string></dict>");
    for (const char* layout : {"Test.app/Other/MacOS", "Test.app/Contents/bin", "MacOS"}) {
        auto folder = tmp.path / layout;
        fs::create_directories(folder);
        // The plist is valid and sits one level above the folder, where a bundle keeps it, so a
        // refusal can come only from the folder names.
        std::ofstream(folder.parent_path() / "Info.plist") << plist;
        EXPECT_FALSE(bundle_executable(folder / "launcher")) << layout;
    }
}

} // namespace
} // namespace orvane

/*
 * Checks how the resource directory is found from a binary's path, and how a path that starts with
 * a variable is resolved. The `TempTree` tests build small folder trees on disk and pass in the
 * path of a binary that is never created, so the answer depends on the folders and the marker file
 * alone. The last test changes `HOME` for the whole process and puts it back at its end.
 */
#include "app/base_directories.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace orvane;
namespace fs = std::filesystem;

namespace {

struct TempTree : ::testing::Test {
    fs::path root;
    TempTree() {
        std::string pattern = (fs::temp_directory_path() / "orvane-dirs-XXXXXX").string();
        // `mkdtemp` writes the unique name over the X's in place, so it needs the string's own
        // writable buffer.
        root = ::mkdtemp(pattern.data());
    }
    ~TempTree() override { fs::remove_all(root); }
    fs::path make(const fs::path& dir) {
        fs::create_directories(root / dir);
        // `canonical` needs an existing directory, hence the creation first. It resolves symlinks,
        // such as the one in macOS's temporary path, because the tests compare paths as text.
        return fs::canonical(root / dir);
    }
    void touch(const fs::path& file) { std::ofstream(root / file) << ""; }
};

} // namespace

TEST_F(TempTree, a_development_build_in_a_target_folder_with_the_marker_uses_its_own_folder) {
    for (const char* dir : {"target", "target/debug"}) {
        fs::path bin = make(dir);
        touch(fs::path(dir) / kDevelopmentMarker);
        auto found = resource_directory_of((bin / "app").string());
        ASSERT_TRUE(found) << dir;
        // On the second pass `target` still holds its marker from the first, yet the answer must
        // be `target/debug`, the binary's own folder.
        EXPECT_EQ(*found, bin.string());
    }
}

TEST_F(TempTree, otherwise_the_resources_beside_the_binary_folder_are_used_or_none_is_found) {
    // No marker, or a marker outside a "target" folder: the bundle rule.
    fs::path macos = make("Test.app/Contents/MacOS");
    touch("Test.app/Contents/MacOS/" + std::string(kDevelopmentMarker));
    // Two levels below `target` is too deep for the marker to count; `target` itself and its
    // direct children are accepted in the test above.
    fs::path deep = make("target/a/b");
    touch("target/a/b/" + std::string(kDevelopmentMarker));
    make("target/debug");
    for (const auto& bin : {macos, deep, fs::canonical(root / "target/debug")}) {
        auto missing = resource_directory_of((bin / "app").string());
        ASSERT_FALSE(missing) << bin;
        EXPECT_EQ(missing.error().message, "unknown path");
    }
    // Created only after the loop, because the same `MacOS` folder has to fail there while no
    // `Resources` folder stands next to it.
    fs::path resources = make("Test.app/Contents/Resources");
    auto found = resource_directory_of((macos / "Test").string());
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, resources.string());
}

TEST(DevelopmentLayout, the_shell_this_build_makes_takes_its_own_folder_as_the_resource_directory) {
    if (!ORVANE_DEVELOPMENT_LAYOUT)
        GTEST_SKIP() << "configured without ORVANE_DEVELOPMENT_LAYOUT: this build's shell has no resource "
                        "directory";
    auto found = resource_directory_of(ORVANE_SHELL);
    ASSERT_TRUE(found) << ORVANE_SHELL << ": " << found.error().message;
    EXPECT_EQ(*found, fs::path(ORVANE_SHELL).parent_path().string());
}

TEST(VariablePaths, a_leading_variable_becomes_its_directory_and_later_parents_are_dropped) {
    const char* old = std::getenv("HOME");
    // Copied before `setenv`, which may invalidate the pointer `getenv` returned; `old` then only
    // tells whether the variable was set.
    const std::string saved = old ? old : "";
    ::setenv("HOME", "/home/v", 1);
    // Parents are removed, not applied: `$HOME/../../etc` stays under the home directory as
    // `/home/v/etc`. Variables are case-sensitive and count only at the start, so `$home/a` and
    // `a/$HOME` come back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"$APPDATA/db/../x", "/home/v/Library/Application Support/com.app/db/x"},
        {"$HOME", "/home/v"},
        {"$HOME/../../etc", "/home/v/etc"},
        {"$home/a", "$home/a"},
        {"a/$HOME", "a/$HOME"},
        {"/etc/../passwd", "/etc/passwd"},
        {"./a/b", "./a/b"},
    };
    for (const auto& [path, expected] : cases) {
        auto resolved = resolve_variable_path(path, "com.app");
        ASSERT_TRUE(resolved) << path;
        EXPECT_EQ(*resolved, expected) << path;
    }
    // These names give an error, unlike `$home` above, which passes through as plain text.
    for (const char* path : {"$EXE/x", "$RUNTIME", "$TEMPLATE/a"}) {
        auto failed = resolve_variable_path(path, "com.app");
        ASSERT_FALSE(failed) << path;
        EXPECT_EQ(failed.error().message, "unknown path");
    }
    if (old)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
}

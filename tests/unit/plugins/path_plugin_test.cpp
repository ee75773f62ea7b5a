#include "local_page.h"

#include "app/base_directories.h"
#include "app/starting_binary.h"
#include "support/path_text.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <unistd.h>

using namespace orvane;
using namespace orvane::testing;
using nlohmann::json;

namespace {

// Sets an environment variable (or unsets it, for none) for one scope.
class EnvOverride {
  public:
    // The old value is copied before the change, because setenv and unsetenv may invalidate the
    // pointer getenv returned. An empty `value` sets the variable to empty, while none removes it.
    EnvOverride(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // Puts back the old state, including the absence of the variable. Guards for one variable must
    // end in the reverse order of their creation, as nested scopes do, or an older value is
    // restored too early.
    ~EnvOverride() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

  private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass literals.
    const char* m_name;
    // None means that the variable was not set, which differs from set but empty.
    std::optional<std::string> m_old;
};

struct PathCommands : LocalPageFixture {
    // Under the shipped grant, which allows every path command to window `main`.
    SchemeAnswer call(const std::string& command, json args) {
        // The qualified name is needed because this method hides the base's `call`, which also
        // takes the plugin's name.
        return LocalPageFixture::call("path", command, std::move(args));
    }
    // A failed ASSERT leaves only this helper and not the test, so a loop goes on with its next
    // case. The command and arguments are in every message because the cases share these lines.
    void expect_answer(const std::string& command, const json& args, const json& expected) {
        auto answer = call(command, args);
        ASSERT_TRUE(answer.arrived) << command << " " << args.dump();
        EXPECT_TRUE(answer.ok()) << command << " " << args.dump() << ": " << answer.response.body;
        EXPECT_EQ(answer.json_body(), expected) << command << " " << args.dump();
    }
    // The error text arrives as a JSON string, so it is compared as JSON.
    void expect_error(const std::string& command, const json& args, const std::string& text) {
        auto answer = call(command, args);
        ASSERT_TRUE(answer.arrived) << command << " " << args.dump();
        EXPECT_FALSE(answer.ok()) << command << " " << args.dump();
        EXPECT_EQ(answer.json_body(), json(text)) << command << " " << args.dump();
    }
};

// `expected` is JSON because some answers are booleans; the tables of errors hold strings in it.
struct Case {
    const char* command;
    json args;
    json expected;
};

} // namespace

TEST_F(PathCommands, normalize_join_and_the_name_commands_follow_the_text_rules) {
    // In "a/./b/../c/" the dot goes, "b/.." cancels out and the final slash stays, giving "a/c/".
    // `join` drops that slash and treats a later "/b" as relative. `dirname` does not resolve
    // "..", so "/x/y/.." gives "/x/y". `basename` removes the extension once, turning "a.txt.txt"
    // into "a.txt". "name." has an extension that is empty, which is not an error.
    const Case cases[] = {
        {"normalize", {{"path", "a/./b/../c/"}}, "a/c/"},
        {"normalize", {{"path", "/"}}, "//"},
        {"normalize", {{"path", ".."}}, ".."},
        {"normalize", {{"path", "."}}, "."},
        {"normalize", {{"path", "../a"}}, "a"},
        {"normalize", {{"path", "/a/../.."}}, "/"},
        {"normalize", {{"path", "./a//b/"}}, "a/b/"},
        {"normalize", {{"path", "a\\/b"}}, "a\\b"},
        {"normalize", {{"path", ""}}, ""},
        {"join", {{"paths", {"a", "", "/b", "c/"}}}, "a/b/c"},
        {"join", {{"paths", json::array()}}, "."},
        {"join", {{"paths", {"/", "x", "..", "y"}}}, "/y"},
        {"join", {{"paths", {"a\\", "b"}}}, "a\\b"},
        {"join", {{"paths", {"..", ".."}}}, "."},
        {"dirname", {{"path", "a"}}, ""},
        {"dirname", {{"path", "/a"}}, "/"},
        {"dirname", {{"path", "a/./b/"}}, "a"},
        {"dirname", {{"path", "/x/y/.."}}, "/x/y"},
        {"extname", {{"path", "a.tar.gz"}}, "gz"},
        {"extname", {{"path", "/d.x/file.txt/."}}, "txt"},
        {"extname", {{"path", "name."}}, ""},
        {"basename", {{"path", "/x/y.txt"}}, "y.txt"},
        {"basename", {{"path", "/x/y.txt"}, {"ext", ".txt"}}, "y"},
        {"basename", {{"path", "/x/y.txt"}, {"ext", "y.txt"}}, ""},
        {"basename", {{"path", "/x/y.txt"}, {"ext", ".md"}}, "y.txt"},
        {"basename", {{"path", "a.txt.txt"}, {"ext", ".txt"}}, "a.txt"},
        {"basename", {{"path", "dir/"}}, "dir"},
        {"is_absolute", {{"path", "/a"}}, true},
        {"is_absolute", {{"path", "a/b"}}, false},
        {"is_absolute", {{"path", ""}}, false},
    };
    for (const auto& c : cases)
        expect_answer(c.command, c.args, c.expected);
}

TEST_F(PathCommands, paths_without_the_part_asked_for_fail_with_the_plugin_texts) {
    // The failures lie close to valid cases: "a" has the empty parent, but "" has none. The dot
    // that begins ".bashrc" does not start an extension, and a path that ends in ".." has no name
    // at all.
    const Case cases[] = {
        {"dirname", {{"path", "/"}}, "path does not have a parent"},
        {"dirname", {{"path", ""}}, "path does not have a parent"},
        {"extname", {{"path", ".bashrc"}}, "path does not have an extension"},
        {"extname", {{"path", "noext"}}, "path does not have an extension"},
        {"extname", {{"path", "a.b/.."}}, "path does not have an extension"},
        {"basename", {{"path", ""}}, "path does not have a basename"},
        {"basename", {{"path", "/"}}, "path does not have a basename"},
        {"basename", {{"path", "a/.."}}, "path does not have a basename"},
        {"basename", {{"path", "."}}, "path does not have a basename"},
    };
    for (const auto& c : cases)
        expect_error(c.command, c.args, c.expected.get<std::string>());
}

TEST_F(PathCommands, resolve_starts_at_the_working_directory_and_lets_absolute_elements_replace_it) {
    const std::string cwd = std::filesystem::current_path().string();
    // The last absolute element wins, so "/foo/bar" disappears. "a", "./b", "../c" becomes
    // a/b/../c under the working directory and then a/c. A ".." at the root stays at the root, as
    // in the last case.
    const Case cases[] = {
        {"resolve", {{"paths", {"/foo/bar", "/tmp/file", "baz"}}}, "/tmp/file/baz"},
        {"resolve", {{"paths", json::array()}}, cwd},
        {"resolve", {{"paths", {"a", "./b", "../c"}}}, cwd + "/a/c"},
        {"resolve", {{"paths", {"/x/..", "..", "y\\"}}}, "/y\\"},
    };
    for (const auto& c : cases)
        expect_answer(c.command, c.args, c.expected);
}

TEST_F(PathCommands, resolve_in_a_working_directory_that_is_gone_names_the_system_error) {
    const auto saved = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "orvane-cwd-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    ASSERT_EQ(::chdir(pattern.c_str()), 0);
    ASSERT_EQ(::rmdir(pattern.c_str()), 0);
    auto answer = call("resolve", {{"paths", {"a"}}});
    ASSERT_EQ(::chdir(saved.c_str()), 0);
    ASSERT_TRUE(answer.arrived);
    EXPECT_FALSE(answer.ok());
    EXPECT_EQ(answer.json_body(), json("failed to read current dir: No such file or directory (os error 2)"));
}

TEST_F(PathCommands, resolve_directory_maps_the_table_and_appends_the_path) {
    // Both guards last for the whole test, so the expected paths do not depend on who runs it.
    EnvOverride home("HOME", "/home/tester");
    EnvOverride tmp("TMPDIR", "/var/tmp/mine");
    const std::string support = "/home/tester/Library/Application Support";
    // Directory 14 is directory 4 with the application's identifier added. An absolute `path`
    // replaces the directory, a relative one is appended with its dots kept, and a null one counts
    // as absent.
    const Case cases[] = {
        {"resolve_directory", {{"directory", 1}}, "/home/tester/Music"},
        {"resolve_directory", {{"directory", 2}}, "/home/tester/Library/Caches"},
        {"resolve_directory", {{"directory", 4}}, support},
        {"resolve_directory", {{"directory", 10}}, "/home/tester/Movies"},
        {"resolve_directory", {{"directory", 12}}, "/var/tmp/mine"},
        {"resolve_directory", {{"directory", 14}}, support + "/com.orvane.app"},
        {"resolve_directory", {{"directory", 16}}, "/home/tester/Library/Caches/com.orvane.app"},
        {"resolve_directory", {{"directory", 17}}, "/home/tester/Library/Logs/com.orvane.app"},
        {"resolve_directory", {{"directory", 20}}, "/home/tester/Library/Fonts"},
        {"resolve_directory", {{"directory", 21}}, "/home/tester"},
        {"resolve_directory", {{"directory", 14}, {"path", "/etc/hosts"}}, "/etc/hosts"},
        {"resolve_directory",
         {{"directory", 14}, {"path", "db/../x.json"}},
         support + "/com.orvane.app/db/../x.json"},
        {"resolve_directory", {{"directory", 21}, {"path", nullptr}}, "/home/tester"},
    };
    for (const auto& c : cases)
        expect_answer(c.command, c.args, c.expected);
}

TEST_F(PathCommands, directories_this_system_lacks_and_numbers_outside_the_table_fail) {
    const std::string valid =
        "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23";
    // These numbers are in the table, as the list above shows, but have no directory on this
    // system, so the error differs from the one for unknown numbers.
    for (int d : {19, 22, 23})
        expect_error("resolve_directory", {{"directory", d}, {"path", "x"}}, "unknown path");
    // All three are accepted as arguments and fail only against the table. 65535 is the largest
    // such number: the next test shows that 65536 is already an argument error.
    for (int d : {0, 24, 65535})
        expect_error("resolve_directory", {{"directory", d}},
                     "invalid value: " + std::to_string(d) + ", expected one of: " + valid);
}

TEST_F(PathCommands, missing_or_mistyped_arguments_are_argument_errors) {
    // The directory number must fit 16 unsigned bits, so -1 and 65536 fail here. A null is refused
    // for a required path, though it is accepted for the optional one of `resolve_directory`.
    const std::pair<const char*, json> cases[] = {
        {"resolve_directory", json::object()},
        {"resolve_directory", {{"directory", "14"}}},
        {"resolve_directory", {{"directory", -1}}},
        {"resolve_directory", {{"directory", 65536}}},
        {"resolve_directory", {{"directory", 14}, {"path", 3}}},
        {"resolve", {{"paths", "a"}}},
        {"join", {{"paths", {"a", 1}}}},
        {"normalize", json::object()},
        {"basename", {{"path", "a"}, {"ext", false}}},
        {"is_absolute", {{"path", nullptr}}},
    };
    for (const auto& [command, args] : cases) {
        auto answer = call(command, args);
        ASSERT_TRUE(answer.arrived);
        EXPECT_FALSE(answer.ok()) << command << " " << args.dump();
        auto text = answer.json_body();
        // Must hold before the text is taken out, since get throws on a value that is not a
        // string.
        ASSERT_TRUE(text.is_string());
        EXPECT_TRUE(text.get<std::string>().starts_with("invalid args `")) << text;
    }
}

TEST_F(PathCommands, an_unset_or_empty_home_falls_back_to_the_user_database) {
    struct passwd* record = ::getpwuid(::getuid());
    ASSERT_NE(record, nullptr);
    // Copied at once, because the record lies in storage that a later lookup in the user database
    // may overwrite.
    const std::string home = record->pw_dir;
    for (std::optional<std::string> value : {std::optional<std::string>(), std::optional<std::string>("")}) {
        // Made inside the loop, so the original value is back before the next round begins.
        EnvOverride unset("HOME", value);
        expect_answer("resolve_directory", {{"directory", 21}}, home);
        // Shows that the fallback also reaches directories that are derived from the home
        // directory.
        expect_answer("resolve_directory", {{"directory", 7}, {"path", "f"}}, home + "/Downloads/f");
    }
}

TEST_F(PathCommands, an_unset_temp_variable_gives_the_system_directory) {
    // Removes the variable for this test even if the surrounding environment sets it.
    EnvOverride tmp("TMPDIR", std::nullopt);
    expect_answer("resolve_directory", {{"directory", 12}}, "/tmp");
}

// The resource directory of this test binary is the build's "Resources" beside its folder,
// made here for the duration of the test.
TEST_F(PathCommands, a_path_under_the_resource_directory_is_rewritten_component_by_component) {
    auto binary = starting_binary();
    ASSERT_TRUE(binary) << binary.error().message;
    // Two steps up and then "Resources": a binary at /build/bin/tests gives /build/Resources.
    std::filesystem::path resources =
        std::filesystem::path(*binary).parent_path().parent_path() / "Resources";
    // False when the folder was there already, so the test removes only a folder it made itself.
    bool made = std::filesystem::create_directory(resources);
    // canonical fails on a missing path, so the folder has to be made first.
    const std::string dir = std::filesystem::canonical(resources).string();
    expect_answer("resolve_directory", {{"directory", 11}}, dir);
    expect_answer("resolve_directory", {{"directory", 11}, {"path", "../x"}}, dir + "/_up_/x");
    // The leading root becomes "_root_", each ".." becomes "_up_" and "." is dropped, so the path
    // keeps its components below the resource directory.
    expect_answer("resolve_directory", {{"directory", 11}, {"path", "/etc/./a/../b"}},
                  dir + "/_root_/etc/a/_up_/b");
    if (made)
        std::filesystem::remove(resources);
    // Runs only once the folder is gone; if it was there before the test, this check is skipped.
    if (!std::filesystem::exists(resources))
        expect_error("resolve_directory", {{"directory", 11}, {"path", "x"}}, "unknown path");
}

// The shell's binary is reached without links here, so the starting binary is the
// canonical path of the running file.
TEST(StartingBinary, is_the_canonical_running_executable) {
    auto binary = starting_binary();
    ASSERT_TRUE(binary) << binary.error().message;
    // On Linux /proc/self/exe is a link to the running file, and canonical follows it.
    EXPECT_EQ(*binary, std::filesystem::canonical("/proc/self/exe").string());
}

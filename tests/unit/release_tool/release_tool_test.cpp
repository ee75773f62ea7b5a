// orvane-release as a publisher runs it: one command makes a release that minisign
// verifies; a new key pair is written without ever printing the secret; bad input gets
// one line on standard error, status 1, and nothing in the output directory.

#include "../../common/install_sandbox.h"
#include "../../common/minisign_program.h"

#include "update/minisign_secret_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/wait.h>

namespace orvane::testing {
namespace {

struct Run {
    // Stays -1 unless the command exited normally, so it matches neither the 0 nor the 1 that the
    // tests expect.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the tool with `arguments` (already shell-quoted) and `input` on its standard input.
Run run_tool(const fs::path& dir, const std::string& arguments, const std::string& input = "") {
    // Written even when empty, so the tool never waits on a terminal: a question for a password
    // meets the end of the file at once.
    write_text(dir / "stdin", input);
    // The change of directory lets the tests use short relative paths such as `plain.key` and
    // `out`, and puts the three stream files into the same directory.
    std::string command = "cd '" + dir.string() + "' && '" + ORVANE_RELEASE_TOOL + "' " + arguments +
                          " <stdin >stdout 2>stderr";
    // Returns only when the tool has ended, so both output files are complete when they are read
    // below.
    int status = std::system(command.c_str());
    // The result of std::system is a wait status and not the exit code, so it has to be unpacked
    // before it can be compared with 1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(dir / "stdout"),
            read_text(dir / "stderr")};
}

// GoogleTest builds a new fixture for each test, so keys and output of one test are not seen by
// the next.
struct ReleaseTool : ::testing::Test {
    InstallSandbox box;
    void SetUp() override {
        make_bundle(box.root / "Orvane.app", "0.1.6");
        // One pair is stored twice, once without a password and once locked with \"pw\". That is
        // why `plain.key.pub` can verify releases made with either file.
        auto keys = minisign::generate_key_pair().value();
        write_text(box.root / "plain.key", minisign::secret_key_text(keys, std::nullopt).value());
        write_text(box.root / "plain.key.pub", minisign::public_key_text(keys));
        write_text(box.root / "locked.key",
                   minisign::secret_key_text(keys, std::string("pw"), {524288, 16777216}).value());
    }
    std::string release_args(const std::string& key, const std::string& version = "0.1.6",
                             const std::string& bundle = "Orvane.app") {
        // Values that a test varies are put in single quotes for the shell, so they must not
        // contain one themselves.
        return "--bundle '" + bundle + "' --version '" + version + "' --notes 'Faster start' --key '" + key +
               "' --base-url https://releases.example.com/downloads/macos --out out";
    }
};

TEST_F(ReleaseTool, one_command_makes_a_release_that_minisign_verifies) {
    std::vector<std::string> made; // each key's release folder, for minisign at the end
    // The locked key gets its password as a line on standard input; the plain one gets no input
    // and must not need any.
    for (const auto& [key, input] : {std::pair{"plain.key", ""}, std::pair{"locked.key", "pw\n"}}) {
        fs::remove_all(box.root / "out");
        auto run = run_tool(box.root, release_args(key), input);
        // The lines below read and move the output directory, which is only there after a
        // successful run.
        ASSERT_EQ(run.status, 0) << key << ": " << run.err;
        EXPECT_TRUE(fs::exists(box.root / "out" / "latest.json"));
        EXPECT_NE(read_text(box.root / "out" / "latest.json").find("Orvane_0.1.6.app.tar.gz"),
                  std::string::npos);
        made.push_back(std::string("out-") + key);
        // Moved aside so that the second key starts without an `out` directory while the first
        // release is kept for minisign.
        fs::rename(box.root / "out", box.root / made.back());
    }
    // Last, so that a skip leaves every check above done.
    if (!have_minisign_program())
        GTEST_SKIP() << kNoMinisignProgram << "; the releases were not cross-checked with it";
    for (const auto& folder : made) {
        // Minisign looks for the signature beside the archive, under the same name with `.minisig`
        // added, and exits with 0 only if it verifies.
        EXPECT_EQ(std::system(("cd '" + box.root.string() + "' && minisign -Vm '" + folder +
                               "/Orvane_0.1.6.app.tar.gz' -p plain.key.pub >/dev/null")
                                  .c_str()),
                  0)
            << folder;
    }
}

TEST_F(ReleaseTool, bad_input_gets_one_line_status_1_and_nothing_in_the_output_directory) {
    struct Case {
        std::string arguments;
        std::string input;
        std::string error; // a part of the one line
    };
    // The rows are only text, so they can name folders that are made further down, before the
    // loop. The locked key comes with a wrong password and with no input at all, which give
    // different errors. SemVer wants three numbers and no leading letter, so both `0.1` and
    // `v0.1.6` are refused.
    const Case cases[] = {
        {release_args("plain.key", "0.1.6", "Missing.app"), "", "--bundle Missing.app: no such directory"},
        {release_args("plain.key", "0.1.6", "Bad.app"), "",
         "--bundle Bad.app cannot start: it has no Contents/MacOS directory"},
        {release_args("plain.key", "0.1.6", "Deep.app"), "",
         "--bundle Deep.app cannot start: it has no Contents/MacOS directory"},
        {release_args("plain.key", "0.1.6", "Mute.app"), "",
         "--bundle Mute.app cannot start: Contents/MacOS holds no executable file"},
        {release_args("plain.key", "0.1.6", "."), "", "must end in .app"},
        {release_args("nowhere.key"), "", "--key nowhere.key: cannot be read"},
        {release_args("plain.key.pub"), "", "--key plain.key.pub: not a minisign secret key"},
        {release_args("locked.key"), "wrong\n", "--key locked.key: Wrong password for that key"},
        {release_args("locked.key"), "", "no password was given"},
        {release_args("plain.key", "0.1"), "", "--version 0.1 is not a SemVer version"},
        {release_args("plain.key", "v0.1.6"), "", "--version v0.1.6 is not a SemVer version"},
        {"--bundle Orvane.app --version 0.1.6 --key plain.key --base-url https://x --out out", "",
         "--notes is required"},
        {"--bundle Orvane.app --bundle Orvane.app", "", "--bundle is given twice"},
        {"--frobnicate", "", "unknown option `--frobnicate`"},
    };
    // Folders that hold no bundle that can start: empty, the bundle one level too deep,
    // no executable.
    fs::create_directory(box.root / "Bad.app");
    make_bundle(box.root / "Deep.app" / "Orvane.app", "0.1.6");
    make_bundle(box.root / "Mute.app", "0.1.6");
    // Mode 0644 has no execute bit, so the program file is there but cannot be started.
    fs::permissions(box.root / "Mute.app" / "Contents" / "MacOS" / "App", fs::perms(0644));
    write_text(box.root / "Mute.app" / "Contents" / "Info.plist", "<plist/>");
    for (const auto& c : cases) {
        auto run = run_tool(box.root, c.arguments, c.input);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_TRUE(run.err.starts_with("orvane-release: ")) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.arguments << ": " << run.err;
        // Exactly one line end: a usage text or a second message after the error would fail here.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Checked after each row, so the first failure points to the arguments that created the
        // directory; it would then stay and fail the later rows too.
        EXPECT_FALSE(fs::exists(box.root / "out")) << c.arguments;
    }
}

TEST_F(ReleaseTool, generate_key_writes_a_pair_in_minisign_formats_and_never_prints_the_secret) {
    auto run = run_tool(box.root, "--generate-key --key new.key --unencrypted");
    ASSERT_EQ(run.status, 0) << run.err;
    auto secret = read_text(box.root / "new.key");
    // Reading without a password succeeds only if the key was really stored unencrypted.
    auto keys = minisign::read_secret_key(secret, std::nullopt);
    ASSERT_TRUE(keys) << keys.error().message;
    // The public text is worked out again from the secret key, which proves that the two files
    // belong together.
    EXPECT_EQ(read_text(box.root / "new.key.pub"), minisign::public_key_text(*keys));
    // Only the owner may read or write the secret key.
    EXPECT_EQ(fs::status(box.root / "new.key").permissions(), fs::perms(0600));
    // The first line of the file is a comment, so the search takes 40 characters from the start of
    // the second, where the key itself is.
    auto secret_line = secret.substr(secret.find('\n') + 1, 40);
    EXPECT_EQ(run.out.find(secret_line), std::string::npos) << "the secret was printed";
    EXPECT_EQ(run.err.find(secret_line), std::string::npos) << "the secret was printed";

    // The same command again must fail and leave the file as it was, since replacing a secret key
    // would lose it for good.
    auto again = run_tool(box.root, "--generate-key --key new.key --unencrypted");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("new.key exists; it is not replaced"), std::string::npos) << again.err;
    EXPECT_EQ(read_text(box.root / "new.key"), secret);

    // Without `--unencrypted` a password is read from standard input. A lone line end is an empty
    // password, which is refused before a key file is left behind.
    auto empty = run_tool(box.root, "--generate-key --key other.key", "\n");
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("the password is empty"), std::string::npos) << empty.err;
    EXPECT_FALSE(fs::exists(box.root / "other.key"));
}

} // namespace
} // namespace orvane::testing

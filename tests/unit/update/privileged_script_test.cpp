// The privileged replacement script: each path one literal shell word, the command an
// AppleScript string literal, for the characters that need quoting at either level; and
// the command that brings a bundle from another file system, run by the shell.

#include "../../common/install_sandbox.h"

#include "support/script_quoting.h"
#include "update/privileged_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

namespace orvane::update {
namespace {

// The two levels of quoting apply in order, shell first. The path /Apps/it's.app becomes
// '/Apps/it'\''s.app' for the shell, and AppleScript then doubles the backslash, giving '\\''. A
// double quote or a backslash needs nothing inside shell single quotes and is escaped only at the
// second level.
TEST(PrivilegedScript, quotes_both_paths_for_the_shell_and_the_command_for_applescript) {
    const std::string extraction = "/tmp/vossa_updated_appAbC123";
    struct Case {
        std::string install_path;
        std::string script;
    };
    // These are raw strings, so each backslash shown is one that the script really contains.
    // Adjacent literals join into one script.
    const Case cases[] = {
        {"/Applications/Orvane.app",
         R"(do shell script "rm -rf '/Applications/Orvane.app' && mv -f '/tmp/vossa_updated_appAbC123' )"
         R"('/Applications/Orvane.app'" with administrator privileges)"},
        {"/Apps/it's.app",
         R"(do shell script "rm -rf '/Apps/it'\\''s.app' && mv -f '/tmp/vossa_updated_appAbC123' )"
         R"('/Apps/it'\\''s.app'" with administrator privileges)"},
        {R"(/Apps/say "hi".app)",
         R"(do shell script "rm -rf '/Apps/say \"hi\".app' && mv -f '/tmp/vossa_updated_appAbC123' )"
         R"('/Apps/say \"hi\".app'" with administrator privileges)"},
        {"/Apps/My App.app",
         R"(do shell script "rm -rf '/Apps/My App.app' && mv -f '/tmp/vossa_updated_appAbC123' )"
         R"('/Apps/My App.app'" with administrator privileges)"},
        {R"(/Apps/back\slash.app)",
         R"(do shell script "rm -rf '/Apps/back\\slash.app' && mv -f '/tmp/vossa_updated_appAbC123' )"
         R"('/Apps/back\\slash.app'" with administrator privileges)"},
        {R"(/Apps/a 'b' "c" \d.app)",
         R"(do shell script "rm -rf '/Apps/a '\\''b'\\'' \"c\" \\d.app' && mv -f )"
         R"('/tmp/vossa_updated_appAbC123' '/Apps/a '\\''b'\\'' \"c\" \\d.app'" with administrator privileges)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(privileged_replacement_script(c.install_path, extraction), c.script) << c.install_path;
}

// The command is run by a real shell on real directories, and the result is judged by what is left
// on disk at all three paths.
TEST(PrivilegedScript, a_bundle_from_another_file_system_is_staged_beside_the_old_one_before_that_goes) {
    using testing::read_text;
    using testing::write_text;
    struct Case {
        std::string name;
        bool staging_taken;   // something is already at the staging path
        bool extraction_gone; // the first move fails
        bool replaced;
    };
    const Case cases[] = {
        {"whole", false, false, true},
        {"staging path taken", true, false, false},
        {"first move fails", false, true, false},
    };
    for (const auto& c : cases) {
        testing::InstallSandbox box;
        // The space and the single quotes make the command fail here if a path is not quoted as
        // one word.
        const auto install = box.root / "Apps" / "My 'App'.app";
        const auto extraction = box.tmp / "vossa_updated_appAbC123";
        // Staging shares the install's parent directory, so the last move is a rename within one
        // file system and the slow copy is done before the old bundle goes.
        const auto staging = install.parent_path() / ".vossa_updated_appXyZ789";
        write_text(install / "version.txt", "0.1.5");
        // Without this file the extraction directory does not exist, which is what makes the first
        // move fail.
        if (!c.extraction_gone)
            write_text(extraction / "version.txt", "0.1.6");
        if (c.staging_taken)
            write_text(staging / "version.txt", "someone else's");
        // The command already has quoted paths inside, and shell_word quotes all of it once more
        // so that it reaches the inner sh as a single argument.
        int status = std::system(
            ("/bin/sh -c " + script_quoting::shell_word(replacement_command(install, extraction, staging)) +
             " 2>/dev/null")
                .c_str());
        // The exit status means something only if the shell ended normally and not by a signal.
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), c.replaced ? 0 : 1) << c.name;
        // Both failures must leave 0.1.5 in place, which holds only if the old bundle is removed
        // after staging has succeeded.
        EXPECT_EQ(read_text(install / "version.txt"), c.replaced ? "0.1.6" : "0.1.5") << c.name;
        // The extraction is moved away on success, but stays when the staging path was taken, so
        // the new version is not lost.
        EXPECT_EQ(std::filesystem::exists(extraction), !c.replaced && !c.extraction_gone) << c.name;
        // Something already at the staging path must be neither overwritten nor cleaned up. In the
        // other cases no staging directory may remain.
        if (c.staging_taken)
            EXPECT_EQ(read_text(staging / "version.txt"), "someone else's") << c.name;
        else
            EXPECT_FALSE(std::filesystem::exists(staging)) << c.name;
    }
}

} // namespace
} // namespace orvane::update

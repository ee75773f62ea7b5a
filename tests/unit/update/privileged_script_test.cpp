// The privileged replacement script: each path one literal shell word, the command an
// AppleScript string literal, for the characters that need quoting at either level.

#include "update/privileged_script.h"

#include <gtest/gtest.h>

namespace orvane::update {
namespace {

TEST(PrivilegedScript, quotes_both_paths_for_the_shell_and_the_command_for_applescript) {
    const std::string extraction = "/tmp/vossa_updated_appAbC123";
    struct Case {
        std::string install_path;
        std::string script;
    };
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

} // namespace
} // namespace orvane::update

/*
 * Builds the removal-and-move command and wraps it as one AppleScript statement; both functions
 * are pure text building, and the quoting is done in two layers, the shell's inside AppleScript's.
 */
#include "update/privileged_script.h"

#include "support/script_quoting.h"

namespace orvane::update {

std::string replacement_command(const std::filesystem::path& install_path,
                                const std::filesystem::path& extraction_directory,
                                const std::filesystem::path& staging) {
    using script_quoting::shell_word;
    const auto install = shell_word(install_path.string());
    const auto extraction = shell_word(extraction_directory.string());
    if (staging.empty())
        return "rm -rf " + install + " && mv -f " + extraction + " " + install;
    const auto staged = shell_word(staging.string());
    // The outer braces keep the cleanup behind the test: when the staging path already exists the
    // whole group is skipped, so what lies there is not deleted, and the failed test gives the
    // status.
    return "test ! -e " + staged + " && { mv -f " + extraction + " " + staged + " && rm -rf " + install +
           " && mv -f " + staged + " " + install + " || { rm -rf " + staged + "; exit 1; }; }";
}

std::string privileged_replacement_script(const std::filesystem::path& install_path,
                                          const std::filesystem::path& extraction_directory,
                                          const std::filesystem::path& staging) {
    return "do shell script " +
           script_quoting::applescript_string(
               replacement_command(install_path, extraction_directory, staging)) +
           " with administrator privileges";
}

} // namespace orvane::update

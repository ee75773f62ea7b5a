/*
 * Quotes the two paths for the shell, then the whole command for AppleScript, to build the
 * statement that swaps a bundle with administrator rights.
 */
#include "update/privileged_script.h"

#include "support/script_quoting.h"

namespace orvane::update {

std::string replacement_command(const std::filesystem::path& install_path,
                                const std::filesystem::path& extraction_directory) {
    using script_quoting::shell_word;
    // The old bundle goes first: mv onto an existing directory would put the new one inside it.
    return "rm -rf " + shell_word(install_path.string()) + " && mv -f " +
           shell_word(extraction_directory.string()) + " " + shell_word(install_path.string());
}

std::string privileged_replacement_script(const std::filesystem::path& install_path,
                                          const std::filesystem::path& extraction_directory) {
    return "do shell script " +
           script_quoting::applescript_string(replacement_command(install_path, extraction_directory)) +
           " with administrator privileges";
}

} // namespace orvane::update

/*
 * Picks the temporary directory, makes random names and creates private directories under them,
 * retrying when a name is taken.
 */
#include "update/temp_dir.h"

#include "support/entropy.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace orvane::update {

std::filesystem::path system_temp_directory() {
    const char* dir = std::getenv("TMPDIR");
    std::filesystem::path path = dir && *dir ? dir : "/tmp";
    std::error_code ec;
    // If the working directory cannot be determined, the path is returned as it was given.
    auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute;
}

std::string os_error_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

Result<std::string> random_name(std::string_view prefix) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint8_t random[6];
    TRY_VOID(fill_random(random));
    std::string name(prefix);
    // The subtraction leaves out the terminating zero, giving 62 characters: byte 200 selects
    // index 200 % 62 = 14, the letter O.
    for (auto byte : random)
        name += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return name;
}

Result<std::filesystem::path> make_temp_directory(std::string_view prefix,
                                                  const std::filesystem::path& parent) {
    // Enough tries that only a full directory or a broken random source ends them.
    constexpr int kTries = 64;
    int last = EEXIST;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        auto path = parent / TRY(random_name(prefix));
        // mkdir creates the directory or fails in one step, so a name that exists is never
        // adopted, even if another process made it a moment ago.
        if (::mkdir(path.c_str(), 0700) == 0)
            return path;
        last = errno;
        // Any other error, such as a missing parent or denied permission, would meet the next name
        // too.
        if (last != EEXIST)
            break;
    }
    return make_error(os_error_text(last), last);
}

} // namespace orvane::update

#pragma once

// The release tool's command line:
//   orvane-release --bundle DIR --version X.Y.Z --notes TEXT --key SECRET_KEY_FILE
//                  --base-url URL --out OUT_DIR
//   orvane-release --generate-key --key FILE [--unencrypted]

#include "support/error.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane::release_tool {

struct Options {
    bool help = false;
    bool generate_key = false;
    bool unencrypted = false;
    std::string bundle;
    std::string version;
    std::optional<std::string> notes;
    std::string key;
    std::string base_url;
    std::string out;
};

// Every option once, each with its value; what a mode needs must be there and nothing
// of the other mode.
Result<Options> parse_options(const std::vector<std::string>& arguments);

inline constexpr const char* kUsage =
    "usage: orvane-release --bundle DIR --version X.Y.Z --notes TEXT --key SECRET_KEY_FILE "
    "--base-url URL --out OUT_DIR\n"
    "       orvane-release --generate-key --key FILE [--unencrypted]\n";

} // namespace orvane::release_tool

#pragma once

// Fresh directories for one installation, in the system's temporary directory. Thread-safe.

#include "support/error.h"

#include <filesystem>
#include <string_view>

namespace orvane::update {

// TMPDIR when set and not empty, else /tmp.
std::filesystem::path system_temp_directory();

// A new directory named `prefix` followed by 6 random characters from A–Z, a–z and 0–9,
// readable only by its owner; another name is tried when one is taken.
Result<std::filesystem::path> make_temp_directory(std::string_view prefix);

// The system's text for an error number: "Permission denied (os error 13)".
std::string os_error_text(int code);

} // namespace orvane::update

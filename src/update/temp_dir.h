#pragma once

// Fresh directories for one installation: beside the installed bundle, or in the system's
// temporary directory when the bundle's directory may not be written. Thread-safe.

#include "support/error.h"

#include <filesystem>
#include <string_view>

namespace orvane::update {

// TMPDIR when set and not empty, else /tmp; a relative TMPDIR is taken from the working
// directory now, so the path stays right for a command run elsewhere.
std::filesystem::path system_temp_directory();

// `prefix` followed by 6 random characters from A–Z, a–z and 0–9.
Result<std::string> random_name(std::string_view prefix);

// A new directory in `parent` named by random_name(prefix), readable only by its owner;
// another name is tried when one is taken. On failure the error's kind is the system's
// error number, for callers that branch on it.
Result<std::filesystem::path>
make_temp_directory(std::string_view prefix, const std::filesystem::path& parent = system_temp_directory());

// The system's text for an error number: "Permission denied (os error 13)".
std::string os_error_text(int code);

} // namespace orvane::update

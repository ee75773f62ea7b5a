#pragma once

// The standard and application directories, named by a small number and by a variable
// ("$APPDATA", ...) that may start a path in a scope entry. The locations are the
// product's macOS ones under the home directory, whatever system runs the shell.
// Nothing is cached: a failure (an unset home, say) does not outlive the call.

#include "support/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr uint16_t kBaseDirectoryCount = 23;
inline constexpr uint16_t kResourceDirectory = 11;
inline constexpr std::string_view kUnknownPath = "unknown path";

// A development build is recognised by this file next to the executable, in a directory
// named "target" or inside one; such a run takes its resources from that directory.
inline constexpr std::string_view kDevelopmentMarker = ".orvane-dev-build";

// "$HOME" for 21, ...; none outside 1 to 23.
std::optional<std::string_view> base_directory_variable(uint16_t value);
// The value of a variable name, matched exactly; none for any other text.
std::optional<uint16_t> base_directory_of_variable(std::string_view variable);

// `HOME` when set and not empty, else the user database's home of the current user.
Result<std::string> home_directory();
// Next to the executable in a development build, else the bundle's Contents/Resources.
Result<std::string> resource_directory();
// The same for the executable at `binary`.
Result<std::string> resource_directory_of(std::string_view binary);
// `TMPDIR`, else the system's per-user temporary directory, else "/tmp".
std::string temp_directory();

// The directory of base directory `value`; "unknown path" when it has none here or
// cannot be found. `identifier` is the application identifier.
Result<std::string> resolve_base_directory(uint16_t value, std::string_view identifier);

// A path whose first component may be a variable, which is replaced by its directory;
// later ".." components are dropped and the others appended.
Result<std::string> resolve_variable_path(std::string_view path, std::string_view identifier);

} // namespace orvane

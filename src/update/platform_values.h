#pragma once

// What this build says about itself to the release endpoints: the operating-system and
// processor names of the product (a macOS application on x86_64), the user agent, and the
// package kind, read at run time from a marker that packaging may patch in the
// executable's data.

#include <string_view>

namespace orvane::update {

inline constexpr std::string_view kOsName = "darwin";
inline constexpr std::string_view kArch = "x86_64";
inline constexpr const char* kUserAgent = "vossa-plugin-updater/2.10.1";

// The package kind a 27-character bundle-type marker names ("deb", "rpm", "appimage",
// "msi", "nsis"); anything else is "app".
std::string_view package_kind_from_marker(std::string_view marker);

// The kind of this executable, from its own marker.
std::string_view package_kind();

// Whether an installation of this kind belongs to the system's package manager ("deb",
// "rpm"), which alone replaces its files.
bool managed_by_package_manager(std::string_view kind);

} // namespace orvane::update

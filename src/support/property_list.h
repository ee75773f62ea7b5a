#pragma once

// Reading one entry of a property list (XML or binary, with libplist), as a bundle's
// "Contents/Info.plist" names its executable. Pure; thread-safe.

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The string under `key` in the dictionary that is the property list's root; nothing when
// the bytes are no property list, the root is no dictionary, or the entry is missing or
// not a string.
std::optional<std::string> property_list_string(std::string_view bytes, const char* key);

} // namespace orvane

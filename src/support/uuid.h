#pragma once

// Random (version 4) UUIDs in their standard text form,
// "xxxxxxxx-xxxx-4xxx-Nxxx-xxxxxxxxxxxx" with N one of 8, 9, a, b. Thread-safe.

#include "support/error.h"

#include <array>
#include <cstdint>
#include <string>

namespace orvane {

// The UUID made from 16 random bytes: the version and variant bits are set, the other
// 122 bits are the bytes' own; lower-case hexadecimal.
std::string format_uuid_v4(std::array<uint8_t, 16> bytes);

// A fresh UUID from the entropy source; fails when the source does.
Result<std::string> uuid_v4();

} // namespace orvane

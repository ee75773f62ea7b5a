#pragma once

// Bytes from the operating system's entropy source. Thread-safe.

#include "support/error.h"

#include <cstdint>
#include <span>

namespace orvane {

// Fills `out` with random bytes, at most 256 bytes per system call.
Result<void> fill_random(std::span<uint8_t> out);

// A uniformly random unsigned 32-bit number, or an error when the source fails.
Result<uint32_t> random_u32();

} // namespace orvane

#pragma once

// Z85 (ZeroMQ Base-85, RFC 32): four bytes become five printable symbols, as a
// big-endian word written most significant digit first.

#include "support/error.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::z85 {

inline constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// `bytes.size()` must be a multiple of 4.
Result<std::string> encode(std::span<const uint8_t> bytes);
// `text.size()` must be a multiple of 5, every symbol from the alphabet, every group
// at most 0xFFFFFFFF.
Result<std::vector<uint8_t>> decode(std::string_view text);

} // namespace orvane::z85

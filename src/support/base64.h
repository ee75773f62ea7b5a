#pragma once

// Base64 with the standard alphabet (RFC 4648 section 4), strict: "=" padding is
// required, the last symbol may not carry bits that the decoded bytes do not use, and
// nothing outside the alphabet (no whitespace, no line breaks) is accepted.
//
// Decoding failures carry the texts the updater passes to the page unchanged; a
// symbol is printed as its byte value in decimal and offsets count bytes from 0:
//   "Invalid symbol 33, offset 4."      a byte outside the alphabet, or "=" where no
//                                       padding may stand
//   "Invalid input length: 5"           one symbol left over after the last full group
//   "Invalid last symbol 66, offset 1." the last symbol has bits set that no byte uses
//   "Invalid padding"                   the final group is not padded to four symbols
// When several faults are present the first in input order is reported, except that
// a lone final byte outside the alphabet (typically a stray line break) is reported
// before anything else. All functions are pure and thread-safe.

#include "support/error.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::base64 {

std::string encode(std::span<const std::uint8_t> bytes);
std::string encode(std::string_view bytes);

Result<std::vector<std::uint8_t>> decode(std::string_view text);

} // namespace orvane::base64

#pragma once

// Typed reads from unchecked JSON with uniform error texts ("invalid type: string
// \"x\", expected a boolean"), shared by every reader of page-sent records.

#include "support/error.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace orvane::json_read {

// How a value is named in a type error: null, boolean `true`, integer `5`,
// floating point `1.5`, string "x", sequence, map.
std::string describe(const nlohmann::json& value);

Error invalid_type(const nlohmann::json& value, std::string_view expected);

Result<bool> boolean(const nlohmann::json& value);
Result<double> number(const nlohmann::json& value);
Result<std::string> string(const nlohmann::json& value);
Result<int64_t> integer(const nlohmann::json& value, int64_t min, int64_t max, std::string_view expected);
Result<uint32_t> u32(const nlohmann::json& value);
// Any whole number from 0, the whole range of the JSON reader's unsigned numbers.
Result<uint64_t> u64(const nlohmann::json& value);
Result<int32_t> i32(const nlohmann::json& value);
Result<uint8_t> u8(const nlohmann::json& value);

} // namespace orvane::json_read

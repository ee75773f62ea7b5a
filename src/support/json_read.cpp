#include "support/json_read.h"

#include <cmath>

namespace orvane::json_read {

std::string describe(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
        // dump() adds the quotes and escapes, so none are added here.
        return "string " + value.dump();
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    default:
        return "value";
    }
}

Error invalid_type(const nlohmann::json& value, std::string_view expected) {
    std::string message = "invalid type: " + describe(value) + ", expected ";
    message += expected;
    return Error(std::move(message));
}

Result<bool> boolean(const nlohmann::json& value) {
    if (!value.is_boolean())
        return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

// Integers are accepted as well and converted, so those beyond 2^53 may lose precision.
Result<double> number(const nlohmann::json& value) {
    if (!value.is_number())
        return std::unexpected(invalid_type(value, "f64"));
    return value.get<double>();
}

Result<std::string> string(const nlohmann::json& value) {
    if (!value.is_string())
        return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
}

// Expects `min` to be at most 0 and `max` at least 0: the unsigned branch compares with `max`
// alone, after casting it to unsigned. A float is a type error even when whole, so 5.0 is refused.
Result<int64_t> integer(const nlohmann::json& value, int64_t min, int64_t max, std::string_view expected) {
    // Has to come before the signed test, because is_number_integer() is true for unsigned values
    // too, and reading a huge one as int64_t would change it.
    if (value.is_number_unsigned()) {
        auto v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(max))
            return make_error("invalid value: integer `" + value.dump() + "`, expected " +
                              std::string(expected));
        return static_cast<int64_t>(v);
    }
    if (value.is_number_integer()) {
        auto v = value.get<int64_t>();
        if (v < min || v > max)
            return make_error("invalid value: integer `" + value.dump() + "`, expected " +
                              std::string(expected));
        return v;
    }
    return std::unexpected(invalid_type(value, expected));
}

Result<uint32_t> u32(const nlohmann::json& value) {
    return static_cast<uint32_t>(TRY(integer(value, 0, UINT32_MAX, "u32")));
}

Result<uint64_t> u64(const nlohmann::json& value) {
    if (value.is_number_unsigned())
        return value.get<uint64_t>();
    if (value.is_number_integer() && value.get<int64_t>() >= 0)
        return static_cast<uint64_t>(value.get<int64_t>());
    if (value.is_number_integer())
        return make_error("invalid value: integer `" + value.dump() + "`, expected u64");
    return std::unexpected(invalid_type(value, "u64"));
}

Result<int32_t> i32(const nlohmann::json& value) {
    return static_cast<int32_t>(TRY(integer(value, INT32_MIN, INT32_MAX, "i32")));
}

// The range check makes the narrowing cast exact: 256 gives "invalid value: integer `256`,
// expected u8", and 255 passes.
Result<uint8_t> u8(const nlohmann::json& value) {
    return static_cast<uint8_t>(TRY(integer(value, 0, 255, "u8")));
}

} // namespace orvane::json_read

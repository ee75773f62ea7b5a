/*
 * Converts window positions and sizes between JSON sent by a page and the platform's types.
 * Reading goes through `read_tag`, which picks the unit, then `field`, which extracts each
 * coordinate with a reader suited to that unit; the first error ends the read. The result keeps
 * its unit until `to_logical` is given a scale factor.
 */
#include "windowing/page_values.h"

#include "app/window_config.h"
#include "support/json_read.h"

#include <string>

namespace orvane {

namespace pf = orvane::platform;
using nlohmann::json;

pf::LogicalPosition PositionArg::to_logical(double scale_factor) const {
    if (const auto* logical = std::get_if<pf::LogicalPosition>(&value))
        return *logical;
    const auto& physical = std::get<pf::PhysicalPosition>(value);
    return {physical.x / scale_factor, physical.y / scale_factor};
}

pf::LogicalSize SizeArg::to_logical(double scale_factor) const {
    if (const auto* logical = std::get_if<pf::LogicalSize>(&value))
        return *logical;
    const auto& physical = std::get<pf::PhysicalSize>(value);
    return {physical.width / scale_factor, physical.height / scale_factor};
}

json to_json(pf::PhysicalPosition position) {
    return json{{"x", position.x}, {"y", position.y}};
}

json to_json(pf::PhysicalSize size) {
    return json{{"width", size.width}, {"height", size.height}};
}

} // namespace orvane

namespace orvane::ipc {

namespace {

namespace pf = orvane::platform;
namespace jr = orvane::json_read;
using nlohmann::json;

// `object` must already be known to be a JSON object. A member that is present but null is not
// "missing": it goes to `read`, which decides.
template <typename T>
Result<T> field(const json& object, const char* name, Result<T> (*read)(const json&)) {
    auto it = object.find(name);
    if (it == object.end())
        return make_error(std::string("missing field `") + name + "`");
    return read(*it);
}

Result<double> read_number(const json& v) {
    return jr::number(v);
}
Result<int32_t> read_i32(const json& v) {
    return jr::i32(v);
}
Result<uint32_t> read_u32(const json& v) {
    return jr::u32(v);
}

// The one member of a unit-tagged value: "Logical" or "Physical".
struct Tagged {
    bool logical = false;
    // Borrowed from the JSON passed to `read_tag`, which must outlive this struct.
    const json* value = nullptr;
};

Result<Tagged> read_tag(const json& v, std::string_view what) {
    // Exactly one member is required, which also makes `begin()` below valid to dereference.
    if (!v.is_object() || v.size() != 1)
        return std::unexpected(jr::invalid_type(v, std::string("enum ") + std::string(what)));
    auto member = v.begin();
    const std::string& tag = member.key();
    const json& value = member.value();
    if (tag != "Logical" && tag != "Physical")
        return make_error("unknown variant `" + tag + "`, expected `Physical` or `Logical`");
    if (!value.is_object())
        return std::unexpected(jr::invalid_type(value, "struct " + tag + std::string(what)));
    return Tagged{tag == "Logical", &value};
}

} // namespace

Result<PositionArg> FromJson<PositionArg>::read(const json& v) {
    auto tagged = TRY(read_tag(v, "Position"));
    const json& p = *tagged.value;
    // Logical coordinates are read as doubles, physical ones as signed 32-bit integers. Braces
    // evaluate left to right, so a bad x is reported before a bad y.
    if (tagged.logical)
        return PositionArg{
            pf::LogicalPosition{TRY(field(p, "x", read_number)), TRY(field(p, "y", read_number))}};
    return PositionArg{pf::PhysicalPosition{TRY(field(p, "x", read_i32)), TRY(field(p, "y", read_i32))}};
}

Result<SizeArg> FromJson<SizeArg>::read(const json& v) {
    auto tagged = TRY(read_tag(v, "Size"));
    const json& s = *tagged.value;
    if (tagged.logical)
        return SizeArg{
            pf::LogicalSize{TRY(field(s, "width", read_number)), TRY(field(s, "height", read_number))}};
    // Physical sizes use the unsigned reader, unlike physical positions.
    return SizeArg{pf::PhysicalSize{TRY(field(s, "width", read_u32)), TRY(field(s, "height", read_u32))}};
}

Result<pf::Rgba> FromJson<pf::Rgba>::read(const json& v) {
    return read_color(v);
}

} // namespace orvane::ipc

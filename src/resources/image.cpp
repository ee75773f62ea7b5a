#include "resources/image.h"

#include "resources/resources_plugin.h"
#include "support/json_read.h"

namespace orvane::resources {

namespace {

using nlohmann::json;
namespace jr = json_read;

Error no_variant() {
    return Error("data did not match any variant of untagged enum JsImage");
}

// One refused item fails the whole list; an empty array gives an empty list.
Result<std::vector<uint8_t>> byte_list(const json& value) {
    if (!value.is_array())
        return std::unexpected(no_variant());
    std::vector<uint8_t> bytes;
    bytes.reserve(value.size());
    for (const auto& item : value) {
        auto byte = jr::u8(item);
        if (!byte)
            return std::unexpected(no_variant());
        bytes.push_back(*byte);
    }
    return bytes;
}

} // namespace

Result<ImageValue> read_image_value(const json& value) {
    if (auto id = jr::u64(value))
        return ImageValue(*id);
    if (value.is_object()) {
        if (!value.contains("rgba") || !value.contains("width") || !value.contains("height"))
            return std::unexpected(no_variant());
        auto width = jr::u32(value["width"]);
        auto height = jr::u32(value["height"]);
        if (!width || !height)
            return std::unexpected(no_variant());
        auto image = std::make_shared<Image>();
        image->rgba = TRY(byte_list(value["rgba"]));
        image->width = *width;
        image->height = *height;
        return ImageValue(std::shared_ptr<const Image>(std::move(image)));
    }
    if (byte_list(value))
        return make_error(" expected RGBA image data, found raw bytes");
    if (value.is_string())
        return make_error(" expected RGBA image data, found a file path");
    return std::unexpected(no_variant());
}

Result<std::shared_ptr<const Image>> resolve_image(const ipc::Invoke& invoke, const ImageValue& value) {
    if (const auto* image = std::get_if<std::shared_ptr<const Image>>(&value))
        return *image;
    auto table = TRY(webview_table(invoke));
    return TRY(table->get<Image>(TRY(resource_id(std::get<uint64_t>(value)))));
}

} // namespace orvane::resources

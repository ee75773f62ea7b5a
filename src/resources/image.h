#pragma once

// Images the page hands around: RGBA pixels kept in a resource table, and the page-side
// image value that commands taking an image accept.

#include "ipc/call.h"
#include "platform/platform.h"
#include "resources/resource_table.h"
#include "support/error.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <variant>

namespace orvane::resources {

// RGBA pixels, 4 bytes a pixel, row by row. The byte count is what the page gave; it is
// not checked against the size here.
using Image = platform::RgbaImage;

// A page-side image value as read: the resource id of an image as the page wrote it, or
// the pixels themselves.
using ImageValue = std::variant<uint64_t, std::shared_ptr<const Image>>;

// Reads {"rgba", "width", "height"} (taken as it is) or a resource id (any whole number
// from 0). Raw file bytes and file paths are refused (this build decodes no image files);
// anything else fails with the untagged-enum text.
Result<ImageValue> read_image_value(const nlohmann::json& value);

// The image itself: a resource id is looked up in the calling web view's table, and one
// that names no image there (or is past the range of ids) is the invalid-resource error.
Result<std::shared_ptr<const Image>> resolve_image(const ipc::Invoke& invoke, const ImageValue& value);

} // namespace orvane::resources

#pragma once

// Images the page hands around: RGBA pixels kept in a resource table, and the page-side
// image value that commands taking an image accept.

#include "ipc/call.h"
#include "support/error.h"

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

namespace orvane::resources {

// RGBA pixels, 4 bytes a pixel, row by row. The byte count is what the page gave; it is
// not checked against the size.
struct Image {
    std::vector<uint8_t> rgba;
    uint32_t width = 0;
    uint32_t height = 0;
};

// A page-side image value: the resource id of an image in the calling web view's table,
// or {"rgba", "width", "height"} taken as it is. Raw file bytes and file paths are refused
// (this build decodes no image files); anything else fails with the untagged-enum text.
Result<std::shared_ptr<const Image>> read_image_value(const ipc::Invoke& invoke, const nlohmann::json& value);

} // namespace orvane::resources

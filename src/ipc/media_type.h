#pragma once

// Content types of scheme requests: "type/subtype" with optional "; name=value"
// parameters, read the way HTTP writes them.

#include <optional>
#include <string>
#include <string_view>

namespace orvane::ipc {

struct MediaType {
    std::string essence; // "type/subtype", lower case
    bool has_parameters = false;
};

// None when `text` is not a media type.
std::optional<MediaType> parse_media_type(std::string_view text);

} // namespace orvane::ipc

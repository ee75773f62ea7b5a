#pragma once

// What the fuzz targets share: cutting the input into lines (most targets read a few
// fields and a rest), and stopping with the input shown when an invariant breaks.

#include "support/fast_json.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::fuzz {

inline std::string_view as_text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Takes the text up to the next "\n" (or to the end) off the front of `rest`.
inline std::string_view take_line(std::string_view& rest) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

// The document the shell's own JSON reader makes of `text`, with the pointers of repeated
// keys; none when it refuses the text (which is all a target needs to know of it).
inline std::optional<nlohmann::json> read_json(std::string_view text, std::vector<std::string>& repeated) {
    try {
        return parse_json(text, &repeated);
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

[[noreturn]] inline void fail(const char* target, std::string_view what, std::string_view detail = {}) {
    std::fprintf(stderr, "%s: %.*s\n  %.*s\n", target, int(what.size()), what.data(), int(detail.size()),
                 detail.data());
    std::abort();
}

} // namespace orvane::fuzz

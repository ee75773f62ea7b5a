#pragma once

// Packing an application bundle as a release archive: a gzip-compressed tar file whose one
// top-level directory is the bundle. The release tool writes it; tests and benchmarks make
// their archives with it. Thread-safe.

#include "support/error.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::update {

// Every file under `bundle` (directories, regular files, symbolic links as links, hard
// links once with links to the first), in name order, under the top-level directory
// `top_name`; modes and modification times as they are, owners left out.
Result<std::vector<std::uint8_t>> pack_bundle(const std::filesystem::path& bundle,
                                              const std::string& top_name);

} // namespace orvane::update

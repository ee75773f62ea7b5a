#pragma once

// The release manifest an update endpoint serves, and how it is read: the version (also
// spelled "name", leading "v"s dropped), notes, publication date, and either the
// per-platform entries (a static manifest) or one archive URL and signature (a dynamic
// one). Failures carry the texts the updater reports. Pure and thread-safe.

#include "support/error.h"
#include "support/rfc3339.h"
#include "support/semver.h"

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvane::update {

struct PlatformEntry {
    std::string url; // serialized
    std::string signature;
};

struct ReleaseManifest {
    semver::Version version;
    std::optional<std::string> notes;
    std::optional<rfc3339::DateTime> pub_date;
    // Present: a static manifest, keyed "os-arch" or "os-arch-kind".
    std::optional<std::map<std::string, PlatformEntry>> platforms;
    std::optional<std::string> url; // serialized
    std::optional<std::string> signature;
};

// Reads `value` (the whole body as parsed). `repeated_keys` are the JSON pointers of keys
// the parser saw twice; a repeated field of the manifest or of a platform entry fails
// with "duplicate field `…`".
Result<ReleaseManifest> read_manifest(const nlohmann::json& value,
                                      const std::vector<std::string>& repeated_keys = {});

} // namespace orvane::update

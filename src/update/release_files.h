#pragma once

// Making a release: the bundle packed as "<Name>_<version>.app.tar.gz", its minisign
// signature as a file ("<archive>.minisig", what `minisign -V` reads) and as the Base64
// text a manifest carries ("<archive>.sig"), and a static "latest.json" whose
// darwin-x86_64 entries point at the archive. What the release tool runs; thread-safe.

#include "support/error.h"
#include "support/semver.h"
#include "update/minisign_sign.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::update {

struct ReleaseInput {
    std::filesystem::path bundle; // a directory named "<Name>.app"
    semver::Version version;
    std::string notes;
    minisign::KeyPair keys;
    std::string base_url; // where the archive will be served from
    std::filesystem::path out_dir;
    std::chrono::system_clock::time_point published = std::chrono::system_clock::now();
};

// The files written, in the order they were put in place (the manifest last).
struct ReleaseOutput {
    std::vector<std::filesystem::path> files;
    std::string archive_url;
};

// A bundle that cannot start (bundle_layout.h) is refused. Everything is made in a hidden
// directory inside `out_dir` and moved into place only once complete: first the archive
// and its signatures, under names that must not exist yet (a published release is never
// replaced), then "latest.json", whose one rename switches to the new release. On failure
// nothing new is left in `out_dir` and nothing there before is changed.
Result<ReleaseOutput> write_release(const ReleaseInput& input);

// "<Name>.app" for a bundle directory of that name (a trailing "/" allowed): UTF-8 on one
// line, ending in ".app" after a stem; another name is refused.
Result<std::string> bundle_name(const std::filesystem::path& bundle);

// "<Name>_<version>.app.tar.gz" for a bundle directory "<Name>.app".
Result<std::string> archive_name(const std::filesystem::path& bundle, const semver::Version& version);

// An absolute http(s) URL without query or fragment, with "/" and the percent-encoded
// archive name appended (no second "/" when it already ends with one).
Result<std::string> archive_url(std::string_view base_url, std::string_view name);

// The static manifest: "version", "notes", "pub_date" (RFC 3339, UTC, whole seconds) and
// the "darwin-x86_64-app" and "darwin-x86_64" platform entries.
std::string release_manifest(const std::string& version, const std::string& notes,
                             std::chrono::system_clock::time_point published, const std::string& url,
                             const std::string& signature_base64);

} // namespace orvane::update

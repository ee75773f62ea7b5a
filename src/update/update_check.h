#pragma once

// Asking the release endpoints whether a newer release exists: the endpoints are tried
// in order with their templates filled, the first manifest that reads is interpreted, the
// version rule decides, and the platform entry is chosen. Runs on the caller's thread
// (a worker); endpoints are requested one after another.

#include "support/error.h"
#include "support/rfc3339.h"
#include "support/semver.h"
#include "update/http_client.h"
#include "update/updater_config.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::update {

struct CheckOptions {
    std::vector<http::Header> headers; // already checked; one value per name
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy; // serialized absolute URL
    std::optional<std::string> target;
    bool allow_downgrades = false;
};

// An offered release: what the page's `Update` resource holds, less its runner.
struct AvailableUpdate {
    std::string current_version;
    std::string version;
    std::optional<rfc3339::DateTime> date;
    std::optional<std::string> notes;
    std::string download_url;
    std::string signature;
    std::string raw_manifest;          // the body as received (JSON text)
    std::vector<http::Header> headers; // the check's, without its accept default
    std::optional<std::string> proxy;
    std::string install_path;
    UpdaterConfig config;
};

// Inserts `header`, replacing an earlier value under the same name (any case).
void set_header(std::vector<http::Header>& headers, http::Header header);

// The HTTP settings every updater request shares.
http::ClientSettings client_settings(const UpdaterConfig& config,
                                     std::optional<std::chrono::milliseconds> timeout,
                                     const std::optional<std::string>& proxy);

// Null when no release applies. `install_path` is asked once the endpoints are known to
// exist; its error ends the check.
Result<std::optional<AvailableUpdate>>
check_for_update(const UpdaterConfig& config, const semver::Version& current, const CheckOptions& options,
                 const std::function<Result<std::string>()>& install_path);

// The largest manifest body read; a longer one is a transport failure.
inline constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{64} << 20;

} // namespace orvane::update

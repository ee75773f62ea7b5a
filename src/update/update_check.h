#pragma once

// Asking the release endpoints whether a newer release exists: the endpoints are tried
// in order with their templates filled, the first manifest that reads is interpreted, the
// version rule decides, and the platform entry is chosen. Runs on the caller's thread
// (a transfer thread); endpoints are requested one after another.

#include "support/error.h"
#include "support/rfc3339.h"
#include "support/semver.h"
#include "update/http_client.h"
#include "update/updater_config.h"

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvane::update {

struct CheckOptions {
    std::vector<http::Header> headers; // already checked; one value per name
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy; // serialized absolute URL
    std::optional<std::string> target;
    bool allow_downgrades = false;
    // Tripped at shutdown: the request under way ends and the check fails at once.
    std::stop_token stop;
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

// The HTTP settings every updater request shares: https only (redirects included) unless
// the configuration allows insecure transport.
http::ClientSettings client_settings(const UpdaterConfig& config,
                                     std::optional<std::chrono::milliseconds> timeout,
                                     const std::optional<std::string>& proxy, std::stop_token stop);

// Null when no release applies. `install_path` is asked once the endpoints are known to
// exist; its error ends the check. An endpoint URL the client refuses (not http or https,
// or not https while insecure transport is off), a client that cannot be set up, a 2xx
// manifest body that cannot be read to its end (cut, timed out, too large) or is not JSON,
// and a stop end the check at once.
Result<std::optional<AvailableUpdate>>
check_for_update(const UpdaterConfig& config, const semver::Version& current, const CheckOptions& options,
                 const std::function<Result<std::string>()>& install_path);

// The largest manifest body read; a longer one is a transport failure.
inline constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{64} << 20;
// The most JSON values (keys counted) a manifest body may hold; a body with more is
// refused before it is parsed. The bytes alone do not bound the parsed document: 64 MiB
// of empty objects parse to about 2 GB. Under this limit the document takes the body's
// text and about 10 MB of nodes at most (100 000 empty objects parse to 8.5 MB); a real
// manifest holds a few dozen values.
inline constexpr std::size_t kMaxManifestValues = 100'000;

} // namespace orvane::update

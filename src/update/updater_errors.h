#pragma once

// The updater's error texts, as the page receives them, and the header rule every
// updater request applies to the page's headers.

#include "support/error.h"
#include "update/http_client.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvane::update {

inline constexpr const char* kNoEndpoints = "Updater does not have any endpoints set.";
inline constexpr const char* kNoRelease = "Could not fetch a valid release JSON from the remote";
inline constexpr const char* kNoInstallPath = "Failed to determine updater package extract path.";
inline constexpr const char* kInvalidHeaderName = "invalid HTTP header name";
inline constexpr const char* kInvalidHeaderValue = "failed to parse header value";

// "the platform `<key>` was not found in the response `platforms` object"
Error platform_missing(std::string_view key);
// "None of the fallback platforms `["a", "b"]` were found in the response `platforms` object"
Error fallback_platforms_missing(const std::vector<std::string>& keys);
// "`Download request failed with status: 404 Not Found`"
Error download_failed(long status);

// A header the page gives: a token for a name (else the name text, even when the value is
// bad too), then a value of visible ASCII, bytes 0x80–0xFF and tabs only.
Result<http::Header> check_header(std::string name, std::string value);

} // namespace orvane::update

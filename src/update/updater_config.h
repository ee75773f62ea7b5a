#pragma once

// The "updater" section of the configuration: endpoints, the release-signing public key,
// the transport switches and another system's installer settings (kept, not used).
// Pure and thread-safe.

#include "support/error.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvane::update {

struct UpdaterConfig {
    bool dangerous_insecure_transport_protocol = false;
    bool dangerous_accept_invalid_certs = false;
    bool dangerous_accept_invalid_hostnames = false;
    std::vector<std::string> endpoints; // serialized absolute URLs, in order
    std::string pubkey;                 // Base64 of the minisign public-key text
    std::optional<nlohmann::json> windows;
};

inline constexpr const char* kInsecureEndpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";

// Reads the section; `repeated_keys` are the JSON pointers (relative to the section) of
// keys given twice. Unknown keys are ignored. Every endpoint must be https unless the
// insecure-transport switch is on. Failures carry the bare texts ("missing field
// `pubkey`", "duplicate field `endpoints`", the insecure-endpoint text, …).
Result<UpdaterConfig> read_updater_config(const nlohmann::json& section,
                                          const std::vector<std::string>& repeated_keys = {});

} // namespace orvane::update

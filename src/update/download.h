#pragma once

// Fetching an offered release's archive with progress reports, then verifying its
// minisign signature with the configured key. The bytes leave here only verified.
// Runs on the caller's thread (a transfer thread).

#include "support/error.h"
#include "update/update_check.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvane::update {

// Receives each progress message as compact JSON text, in order:
// {"event":"Started","data":{"contentLength":N|null}}, {"event":"Progress","data":{"chunkLength":N}}
// per piece, {"event":"Finished"}.
// The text is the listener's to keep.
using TransferListener = std::function<void(std::string message)>;

// Fetches the archive of `update` with its progress messages, unverified: what
// `download_and_verify` does before it verifies. `headers`, when given, replace the
// update's; an "accept" default is added when none is there. `timeout` bounds the whole request; none means
// no limit, but `stop` (tripped at shutdown) ends it all the same. The archive URL must be https unless the
// update's configuration allows insecure transport (the signature does not cover the version, so a plain http
// hop could hand over an older signed archive).
Result<std::vector<std::uint8_t>> download_archive(const AvailableUpdate& update,
                                                   const std::optional<std::vector<http::Header>>& headers,
                                                   std::optional<std::chrono::milliseconds> timeout,
                                                   const TransferListener& on_event,
                                                   std::stop_token stop = {});

// `download_archive`, then the signature check of the whole archive with the configured key.
Result<std::vector<std::uint8_t>> download_and_verify(const AvailableUpdate& update,
                                                      const std::optional<std::vector<http::Header>>& headers,
                                                      std::optional<std::chrono::milliseconds> timeout,
                                                      const TransferListener& on_event,
                                                      std::stop_token stop = {});

// The announced length: a "content-length" of visible ASCII or tabs that reads as an
// unsigned 64-bit decimal number; otherwise none.
std::optional<std::uint64_t> announced_length(const http::ResponseHead& head);

} // namespace orvane::update

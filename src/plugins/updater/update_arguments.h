#pragma once

// Reading the updater commands' arguments. Every argument is type-checked first, as the
// dispatcher does, so an ill-typed one is refused before anything else is judged; the
// header names and values are checked afterwards, when the command's own steps reach
// them. Main thread (the call's arguments are read where they arrive).

#include "ipc/call.h"
#include "ipc/channel.h"
#include "update/http_client.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::plugins::updater {

// "headers" as the page gave them: [[name, value], …], each pair of exactly two texts.
using HeaderPairs = std::vector<std::vector<std::string>>;

Result<std::optional<HeaderPairs>> read_header_pairs(const ipc::Invoke& invoke);

// The pairs as request headers, in order; the first bad name or value fails. The check
// keeps one value per name (a later pair replaces an earlier one); a download appends, so
// a name may repeat.
Result<std::vector<http::Header>> checked_headers(const HeaderPairs& pairs, bool one_per_name);

Result<std::optional<std::chrono::milliseconds>> read_timeout(const ipc::Invoke& invoke);

struct CheckArguments {
    std::optional<HeaderPairs> headers;
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> proxy; // as given, not yet parsed
    std::optional<std::string> target;
    bool allow_downgrades = false;
};

// "headers", "timeout", "proxy", "target", "allowDowngrades", each by its type only.
Result<CheckArguments> read_check_arguments(const ipc::Invoke& invoke);

struct DownloadArguments {
    std::uint32_t rid = 0;
    std::optional<ipc::PageChannel> channel; // always set once read; released to end it
    std::optional<HeaderPairs> headers;      // checked once the `Update` is found
    std::optional<std::chrono::milliseconds> timeout;
};

// "rid", "onEvent", "headers", "timeout", in that order, each by its type only.
Result<DownloadArguments> read_download_arguments(const ipc::Invoke& invoke);

} // namespace orvane::plugins::updater

#pragma once

// Reading the updater commands' shared arguments: "headers" and "timeout", and the four
// arguments of a download ("rid", "onEvent", "headers", "timeout", in that order). Main
// thread (the call's arguments are read where they arrive).

#include "ipc/call.h"
#include "ipc/channel.h"
#include "update/http_client.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane::plugins::updater {

// "headers": [[name, value], …]. The check keeps one value per name (a later pair
// replaces an earlier one); a download appends, so a name may repeat.
Result<std::optional<std::vector<http::Header>>> read_headers(const ipc::Invoke& invoke, bool one_per_name);

Result<std::optional<std::chrono::milliseconds>> read_timeout(const ipc::Invoke& invoke);

struct DownloadArguments {
    std::uint32_t rid = 0;
    std::optional<ipc::PageChannel> channel; // always set once read; released to end it
    std::optional<std::vector<http::Header>> headers;
    std::optional<std::chrono::milliseconds> timeout;
};

Result<DownloadArguments> read_download_arguments(const ipc::Invoke& invoke);

} // namespace orvane::plugins::updater

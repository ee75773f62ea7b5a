/*
 * Turns the raw arguments of updater calls into typed values. An absent "headers" or "timeout"
 * stays an empty optional, distinct from an empty list or zero, and the first argument that fails
 * ends the reading with its error.
 */
#include "plugins/updater/update_arguments.h"

#include "ipc/args.h"
#include "update/update_check.h"
#include "update/updater_errors.h"

#include <algorithm>

namespace orvane::plugins::updater {

namespace {

using Pairs = std::vector<std::vector<std::string>>;

} // namespace

Result<std::optional<std::vector<http::Header>>> read_headers(const ipc::Invoke& invoke, bool one_per_name) {
    auto pairs = TRY(ipc::optional_arg<Pairs>(invoke, "headers"));
    if (!pairs)
        return std::optional<std::vector<http::Header>>();
    // Every pair's length is checked before any header is: a one-element pair at the end is
    // reported even if an earlier name is invalid.
    for (const auto& pair : *pairs) {
        if (pair.size() != 2)
            return std::unexpected(ipc::invalid_args("headers", invoke.command,
                                                     "invalid length " + std::to_string(pair.size()) +
                                                         ", expected a tuple of size 2"));
    }
    std::vector<http::Header> headers;
    for (const auto& pair : *pairs) {
        auto header = TRY(update::check_header(pair[0], pair[1]));
        if (one_per_name)
            update::set_header(headers, std::move(header));
        else
            headers.push_back(std::move(header));
    }
    return std::optional(std::move(headers));
}

Result<std::optional<std::chrono::milliseconds>> read_timeout(const ipc::Invoke& invoke) {
    auto millis = TRY(ipc::optional_arg<uint64_t>(invoke, "timeout"));
    if (!millis)
        return std::optional<std::chrono::milliseconds>();
    // Beyond any real wait; kept within the clock's range.
    constexpr uint64_t kLongest = uint64_t{1} << 40;
    // The limit is applied before the cast, since a uint64_t above the int64_t maximum would turn
    // negative. 2^40 ms is about 34 years.
    return std::optional(std::chrono::milliseconds(static_cast<int64_t>(std::min(*millis, kLongest))));
}

Result<DownloadArguments> read_download_arguments(const ipc::Invoke& invoke) {
    DownloadArguments args;
    args.rid = TRY(ipc::arg<uint32_t>(invoke, "rid"));
    args.channel = TRY(ipc::channel_arg(invoke, "onEvent"));
    args.headers = TRY(read_headers(invoke, false));
    args.timeout = TRY(read_timeout(invoke));
    return args;
}

} // namespace orvane::plugins::updater

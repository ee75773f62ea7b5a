#include "plugins/updater/update_arguments.h"

#include "ipc/args.h"
#include "update/update_check.h"
#include "update/updater_errors.h"

#include <algorithm>

namespace orvane::plugins::updater {

Result<std::optional<HeaderPairs>> read_header_pairs(const ipc::Invoke& invoke) {
    auto pairs = TRY(ipc::optional_arg<HeaderPairs>(invoke, "headers"));
    if (!pairs)
        return pairs;
    for (const auto& pair : *pairs) {
        if (pair.size() != 2)
            return std::unexpected(ipc::invalid_args("headers", invoke.command,
                                                     "invalid length " + std::to_string(pair.size()) +
                                                         ", expected a tuple of size 2"));
    }
    return pairs;
}

Result<std::vector<http::Header>> checked_headers(const HeaderPairs& pairs, bool one_per_name) {
    std::vector<http::Header> headers;
    for (const auto& pair : pairs) {
        auto header = TRY(update::check_header(pair[0], pair[1]));
        if (one_per_name)
            update::set_header(headers, std::move(header));
        else
            headers.push_back(std::move(header));
    }
    return headers;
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

Result<CheckArguments> read_check_arguments(const ipc::Invoke& invoke) {
    CheckArguments args;
    args.headers = TRY(read_header_pairs(invoke));
    args.timeout = TRY(read_timeout(invoke));
    args.proxy = TRY(ipc::optional_arg<std::string>(invoke, "proxy"));
    args.target = TRY(ipc::optional_arg<std::string>(invoke, "target"));
    args.allow_downgrades = TRY(ipc::optional_arg<bool>(invoke, "allowDowngrades")).value_or(false);
    return args;
}

Result<DownloadArguments> read_download_arguments(const ipc::Invoke& invoke) {
    DownloadArguments args;
    args.rid = TRY(ipc::arg<uint32_t>(invoke, "rid"));
    args.channel = TRY(ipc::channel_arg(invoke, "onEvent"));
    args.headers = TRY(read_header_pairs(invoke));
    args.timeout = TRY(read_timeout(invoke));
    return args;
}

} // namespace orvane::plugins::updater

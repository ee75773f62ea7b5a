#include "plugins/updater/updater_commands.h"

#include "app/bundle.h"
#include "app/starting_binary.h"
#include "ipc/args.h"
#include "ipc/channel.h"
#include "plugins/updater/update_resources.h"
#include "resources/resources_plugin.h"
#include "update/download.h"
#include "update/updater_errors.h"
#include "url/url.h"

#include <nlohmann/json.hpp>

namespace orvane::plugins::updater {

namespace {

using nlohmann::json;
using Pairs = std::vector<std::vector<std::string>>;

// "headers": [[name, value], …]. The check keeps one value per name (a later pair
// replaces an earlier one); a download appends, so a name may repeat.
Result<std::optional<std::vector<http::Header>>> read_headers(const ipc::Invoke& invoke, bool one_per_name) {
    auto pairs = TRY(ipc::optional_arg<Pairs>(invoke, "headers"));
    if (!pairs)
        return std::optional<std::vector<http::Header>>();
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
    return std::optional(std::chrono::milliseconds(static_cast<int64_t>(std::min(*millis, kLongest))));
}

Result<std::string> install_path() {
    auto binary = TRY(starting_binary());
    auto path = update_install_path(binary);
    if (!path)
        return make_error(update::kNoInstallPath);
    return path->string();
}

// The release date in RFC 3339 form, or null.
Result<json> date_value(const std::optional<rfc3339::DateTime>& date) {
    if (!date)
        return json(nullptr);
    auto text = rfc3339::format(*date);
    if (!text)
        return make_error("Failed to format date");
    return json(*text);
}

// {"rid", "currentVersion", "version", "date", "body", "rawJson"} in that order; the
// manifest goes in as it was received.
std::string summary_text(uint32_t rid, const update::AvailableUpdate& release, const json& date) {
    json body = release.notes ? json(*release.notes) : json(nullptr);
    return "{\"rid\":" + std::to_string(rid) + ",\"currentVersion\":" + json(release.current_version).dump() +
           ",\"version\":" + json(release.version).dump() + ",\"date\":" + date.dump() +
           ",\"body\":" + body.dump() + ",\"rawJson\":" + release.raw_manifest + "}";
}

void check(ipc::Invoke& invoke) {
    auto prepared = [&]() -> Result<update::CheckOptions> {
        update::CheckOptions options;
        if (auto headers = TRY(read_headers(invoke, true)))
            options.headers = std::move(*headers);
        options.timeout = TRY(read_timeout(invoke));
        if (auto proxy = TRY(ipc::optional_arg<std::string>(invoke, "proxy")))
            options.proxy = TRY(url::Url::parse(*proxy)).href();
        options.target = TRY(ipc::optional_arg<std::string>(invoke, "target"));
        options.allow_downgrades = TRY(ipc::optional_arg<bool>(invoke, "allowDowngrades")).value_or(false);
        return options;
    }();
    if (!prepared)
        return invoke.resolver.reject(prepared.error());
    auto state = invoke.app().state<UpdaterState>();
    auto table = resources::webview_table(invoke);
    if (!state || !table)
        return invoke.resolver.reject(table ? Error("the updater is not set up") : table.error());
    auto current = invoke.app().config().package_info.version;
    invoke.app().spawn(
        [resolver = invoke.resolver, options = std::move(*prepared), state, table = *table, current] {
            auto answer = [&]() -> Result<std::string> {
                auto release = TRY(update::check_for_update(state->config, current, options, install_path));
                if (!release)
                    return std::string("null");
                // The date must write before anything is stored.
                auto date = TRY(date_value(release->date));
                auto text_of = [&](uint32_t rid) { return summary_text(rid, *release, date); };
                auto rid = TRY(table->add(std::make_shared<Update>(Update{*release})));
                return text_of(rid);
            }();
            if (!answer)
                return resolver.reject(answer.error());
            resolver.respond(ipc::CallOk{ipc::JsonText{std::move(*answer)}});
        });
}

void download(ipc::Invoke& invoke) {
    auto prepared =
        [&]() -> Result<std::tuple<uint32_t, ipc::PageChannel, std::optional<std::vector<http::Header>>,
                                   std::optional<std::chrono::milliseconds>>> {
        auto rid = TRY(ipc::arg<uint32_t>(invoke, "rid"));
        auto channel = TRY(ipc::channel_arg(invoke, "onEvent"));
        auto headers = TRY(read_headers(invoke, false));
        auto timeout = TRY(read_timeout(invoke));
        return std::tuple{rid, std::move(channel), std::move(headers), timeout};
    }();
    if (!prepared)
        return invoke.resolver.reject(prepared.error());
    auto table = resources::webview_table(invoke);
    if (!table)
        return invoke.resolver.reject(table.error());
    auto& [rid, channel, headers, timeout] = *prepared;
    invoke.app().spawn([resolver = invoke.resolver, table = *table, rid = rid,
                        channel = std::optional<ipc::PageChannel>(std::move(channel)),
                        headers = std::move(headers), timeout = timeout]() mutable {
        auto answer = [&]() -> Result<uint32_t> {
            // A copy: the table's entry stays as it is, so a failed download can be repeated.
            update::AvailableUpdate release = TRY(table->get<Update>(rid))->release;
            auto bytes =
                TRY(update::download_and_verify(release, headers, timeout, [&](const std::string& event) {
                    // A page that went away does not stop the download.
                    (void)channel->send_body(ipc::JsonText{event});
                }));
            return table->add(std::make_shared<DownloadedBytes>(DownloadedBytes{std::move(bytes)}));
        }();
        // The channel ends (its end marker goes out) before the answer.
        channel.reset();
        if (!answer)
            return resolver.reject(answer.error());
        resolver.resolve(json(*answer));
    });
}

} // namespace

bool run_updater_command(ipc::Invoke& invoke) {
    if (invoke.command == "check")
        check(invoke);
    else if (invoke.command == "download")
        download(invoke);
    else
        return false;
    return true;
}

} // namespace orvane::plugins::updater

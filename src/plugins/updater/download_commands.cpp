#include "plugins/updater/download_commands.h"

#include "plugins/updater/update_resources.h"
#include "resources/resources_plugin.h"

#include <nlohmann/json.hpp>

namespace orvane::plugins::updater {

update::TransferListener channel_listener(const ipc::PageChannel& channel) {
    return [&channel](std::string event) { (void)channel.send_body(ipc::JsonText{std::move(event)}); };
}

Result<FetchedRelease> fetch_release(const resources::ResourceTable& table, DownloadArguments& args,
                                     std::stop_token stop) {
    // A copy: the table's entry stays as it is, so a failed download can be repeated.
    FetchedRelease fetched{TRY(table.get<Update>(args.rid))->release, {}};
    // The headers are judged once the `Update` is known to exist.
    std::optional<std::vector<http::Header>> headers;
    if (args.headers)
        headers = TRY(checked_headers(*args.headers, false));
    fetched.archive = TRY(update::download_and_verify(fetched.release, headers, args.timeout,
                                                      channel_listener(*args.channel), std::move(stop)));
    return fetched;
}

void download(ipc::Invoke& invoke) {
    auto args = read_download_arguments(invoke);
    if (!args)
        return invoke.resolver.reject(args.error());
    auto table = resources::webview_table(invoke);
    if (!table)
        return invoke.resolver.reject(table.error());
    auto spawned = invoke.app().spawn_transfer([resolver = invoke.resolver, table = *table,
                                                args = std::move(*args)](std::stop_token stop) mutable {
        auto answer = [&]() -> Result<uint32_t> {
            auto fetched = TRY(fetch_release(*table, args, std::move(stop)));
            return table->add(std::make_shared<DownloadedBytes>(DownloadedBytes{std::move(fetched.archive)}));
        }();
        // The channel ends (its end marker goes out) before the answer.
        args.channel.reset();
        if (!answer)
            return resolver.reject(answer.error());
        resolver.resolve(nlohmann::json(*answer));
    });
    if (!spawned)
        invoke.resolver.reject(spawned.error());
}

} // namespace orvane::plugins::updater

#include "plugins/updater/install_commands.h"

#include "app/app_handle.h"
#include "ipc/args.h"
#include "plugins/updater/download_commands.h"
#include "plugins/updater/update_resources.h"
#include "resources/resources_plugin.h"
#include "update/install.h"

#include <future>
#include <nlohmann/json.hpp>

namespace orvane::plugins::updater {

namespace {

// Worker thread. The privileged script goes to the main thread, where the platform's
// runner asks the user to authenticate; this thread waits for its outcome.
Result<void> install_on_worker(const AppHandle& app, const update::AvailableUpdate& release,
                               std::span<const std::uint8_t> archive) {
    update::InstallEnvironment environment;
    environment.run_privileged = [app](const std::string& script) -> Result<void> {
        try {
            return app.run_on_main([app, script] { return app.platform().privileged_runner().run(script); })
                .get();
        } catch (const std::future_error&) {
            return make_error("the main thread is gone");
        }
    };
    return update::install_release(archive, release.install_path, environment);
}

} // namespace

void install(ipc::Invoke& invoke) {
    auto rids = [&]() -> Result<std::pair<uint32_t, uint32_t>> {
        auto update_rid = TRY(ipc::arg<uint32_t>(invoke, "updateRid"));
        auto bytes_rid = TRY(ipc::arg<uint32_t>(invoke, "bytesRid"));
        return std::pair{update_rid, bytes_rid};
    }();
    if (!rids)
        return invoke.resolver.reject(rids.error());
    auto table = resources::webview_table(invoke);
    if (!table)
        return invoke.resolver.reject(table.error());
    invoke.app().spawn([resolver = invoke.resolver, app = invoke.app(), table = *table, rids = *rids] {
        auto [update_rid, bytes_rid] = rids;
        auto answer = [&]() -> Result<void> {
            auto release = TRY(table->get<Update>(update_rid))->release;
            // Shared, not copied: the bytes stay in the table until the install succeeds.
            auto bytes = TRY(table->get<DownloadedBytes>(bytes_rid));
            TRY_VOID(install_on_worker(app, release, bytes->bytes));
            // After a failure the bytes stay, so the page may try again.
            (void)table->close(bytes_rid);
            return {};
        }();
        if (!answer)
            return resolver.reject(answer.error());
        resolver.resolve(nlohmann::json(nullptr));
    });
}

void download_and_install(ipc::Invoke& invoke) {
    auto args = read_download_arguments(invoke);
    if (!args)
        return invoke.resolver.reject(args.error());
    auto table = resources::webview_table(invoke);
    if (!table)
        return invoke.resolver.reject(table.error());
    // The download on a transfer thread, which shutdown stops; the install, bounded work
    // that must finish once files move, on a worker.
    auto spawned =
        invoke.app().spawn_transfer([resolver = invoke.resolver, app = invoke.app(), table = *table,
                                     args = std::move(*args)](std::stop_token stop) mutable {
            auto fetched = fetch_release(*table, args, std::move(stop));
            if (!fetched) {
                args.channel.reset();
                return resolver.reject(fetched.error());
            }
            auto release = std::make_shared<FetchedRelease>(std::move(*fetched));
            app.spawn([resolver, app, release, channel = std::move(args.channel)]() mutable {
                auto answer = install_on_worker(app, release->release, release->archive);
                // The channel ends after the installation, before the answer.
                channel.reset();
                if (!answer)
                    return resolver.reject(answer.error());
                resolver.resolve(nlohmann::json(nullptr));
            });
        });
    if (!spawned)
        invoke.resolver.reject(spawned.error());
}

} // namespace orvane::plugins::updater

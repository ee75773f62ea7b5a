#include "plugins/updater/updater_commands.h"

#include "app/bundle.h"
#include "app/starting_binary.h"
#include "plugins/updater/download_commands.h"
#include "plugins/updater/install_commands.h"
#include "plugins/updater/update_arguments.h"
#include "plugins/updater/update_resources.h"
#include "resources/resources_plugin.h"
#include "update/updater_errors.h"
#include "url/url.h"

#include <nlohmann/json.hpp>

namespace orvane::plugins::updater {

namespace {

using nlohmann::json;

// Handed to the update check as a callback, so the path is worked out only if the check calls it.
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
    // The object is assembled as text because the manifest is inserted unparsed; it must therefore
    // be valid JSON itself. The other strings go through dump(), which quotes and escapes them.
    // Without notes or a date the fields read "date":null,"body":null.
    json body = release.notes ? json(*release.notes) : json(nullptr);
    return "{\"rid\":" + std::to_string(rid) + ",\"currentVersion\":" + json(release.current_version).dump() +
           ",\"version\":" + json(release.version).dump() + ",\"date\":" + date.dump() +
           ",\"body\":" + body.dump() + ",\"rawJson\":" + release.raw_manifest + "}";
}

void check(ipc::Invoke& invoke) {
    auto prepared = [&]() -> Result<update::CheckOptions> {
        // Every argument's type first; then the headers and the proxy, in that order.
        auto args = TRY(read_check_arguments(invoke));
        update::CheckOptions options;
        if (args.headers)
            options.headers = TRY(checked_headers(*args.headers, true));
        options.timeout = args.timeout;
        if (args.proxy)
            options.proxy = TRY(url::Url::parse(*args.proxy)).href();
        options.target = std::move(args.target);
        options.allow_downgrades = args.allow_downgrades;
        return options;
    }();
    if (!prepared)
        return invoke.resolver.reject(prepared.error());
    auto state = invoke.app().state<UpdaterState>();
    auto table = resources::webview_table(invoke);
    if (!state || !table)
        return invoke.resolver.reject(table ? Error("the updater is not set up") : table.error());
    auto current = invoke.app().config().package_info.version;
    auto spawned =
        invoke.app().spawn_transfer([resolver = invoke.resolver, options = std::move(*prepared), state,
                                     table = *table, current](std::stop_token stop) mutable {
            options.stop = std::move(stop);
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
    if (!spawned)
        invoke.resolver.reject(spawned.error());
}

} // namespace

// The called functions answer the call themselves, now or later from a worker, so true means taken
// over, not finished.
bool run_updater_command(ipc::Invoke& invoke) {
    if (invoke.command == "check")
        check(invoke);
    else if (invoke.command == "download")
        download(invoke);
    else if (invoke.command == "install")
        install(invoke);
    else if (invoke.command == "download_and_install")
        download_and_install(invoke);
    else
        return false;
    return true;
}

} // namespace orvane::plugins::updater

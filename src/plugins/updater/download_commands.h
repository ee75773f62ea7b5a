#pragma once

// `download`: fetch and verify the archive of a page's `Update`, keep the verified bytes
// as a `DownloadedBytes` resource. The fetch is shared with `download_and_install`.

#include "ipc/call.h"
#include "ipc/channel.h"
#include "plugins/updater/update_arguments.h"
#include "resources/resource_table.h"
#include "update/download.h"
#include "update/update_check.h"

#include <cstdint>
#include <stop_token>
#include <vector>

namespace orvane::plugins::updater {

struct FetchedRelease {
    update::AvailableUpdate release; // a copy of the table's `Update`
    std::vector<std::uint8_t> archive;
};

// Sends each progress message over `channel` (which must outlive the listener) as the JSON
// text it is. A page that went away does not stop the download.
update::TransferListener channel_listener(const ipc::PageChannel& channel);

// Transfer thread. Looks the `Update` up under `args.rid`, then checks `args.headers`,
// downloads its archive with progress over `args.channel` and verifies it; the table is
// not changed. `stop` ends the download (shutdown).
Result<FetchedRelease> fetch_release(const resources::ResourceTable& table, DownloadArguments& args,
                                     std::stop_token stop);

void download(ipc::Invoke& invoke);

} // namespace orvane::plugins::updater

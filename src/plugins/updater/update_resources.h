#pragma once

// What the updater keeps in a web view's resource table: an offered release (`Update`),
// and an archive that passed verification (`DownloadedBytes`).

#include "update/update_check.h"

#include <cstdint>
#include <vector>

namespace orvane::plugins::updater {

struct Update {
    update::AvailableUpdate release;
};

struct DownloadedBytes {
    std::vector<std::uint8_t> bytes;
};

} // namespace orvane::plugins::updater

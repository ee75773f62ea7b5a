#pragma once

// The door for URLs the desktop asks the application to open: each is parsed as an
// absolute URL and kept as the URL Standard serializes it ("ORVANE:x" becomes
// "orvane:x"); those that do not parse are dropped, so a batch may end up empty.

#include <string>
#include <vector>

namespace orvane {

std::vector<std::string> opened_urls(const std::vector<std::string>& given);

} // namespace orvane

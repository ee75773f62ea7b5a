#pragma once

// The door for URLs the desktop asks the application to open: each is parsed as an
// absolute URL and kept as the URL Standard serializes it ("ORVANE:x" becomes
// "orvane:x"); those that do not parse are dropped, so a batch may end up empty.

#include <string>
#include <vector>

namespace orvane {

std::vector<std::string> opened_urls(const std::vector<std::string>& given);

// The links among a launch's arguments (`arguments[0]` is the program): those that parse
// as URLs, as given.
std::vector<std::string> launch_links(const std::vector<std::string>& arguments);
// The arguments without those links: what a relaunch passes on, since the links were
// delivered to the process that ends.
std::vector<std::string> without_links(const std::vector<std::string>& arguments);

} // namespace orvane

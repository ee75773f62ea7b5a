#pragma once

// Grant data for tests that call commands the shipped grant refuses, through the real
// authority check: every listed command of one plugin, in every window.

#include "ipc/authority.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::testing {

// Allows `commands` (space-separated) of plugin `plugin` in every window, for local pages
// and pages of http://localhost:3000.
inline std::shared_ptr<const ipc::CommandAuthority> grant_commands(const std::string& plugin,
                                                                   const std::string& commands) {
    std::istringstream names(commands);
    std::vector<std::string> list{std::istream_iterator<std::string>(names), {}};
    nlohmann::json allow = nlohmann::json::array();
    for (std::string c : list) {
        std::replace(c.begin(), c.end(), '_', '-');
        allow.push_back("allow-" + c);
    }
    const std::string manifest = "core:" + plugin;
    nlohmann::json data = {{"capability",
                            {{"identifier", "test"},
                             {"windows", {"*"}},
                             {"local", true},
                             {"remote", {"http://localhost:3000/*"}},
                             {"permissions", {manifest + ":default"}}}},
                           {"manifests", {{manifest, {{"commands", list}, {"default", allow}}}}}};
    return ipc::build_authority(data, "app.test").value();
}

} // namespace orvane::testing

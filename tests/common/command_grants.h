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

// Allows, for each entry, its `commands` (space-separated) of its plugin in every window,
// for local pages and pages of http://localhost:3000.
inline std::shared_ptr<const ipc::CommandAuthority>
grant_commands(const std::vector<std::pair<std::string, std::string>>& plugins_and_commands) {
    nlohmann::json permissions = nlohmann::json::array();
    nlohmann::json manifests = nlohmann::json::object();
    for (const auto& [plugin, commands] : plugins_and_commands) {
        std::istringstream names(commands);
        std::vector<std::string> list{std::istream_iterator<std::string>(names), {}};
        nlohmann::json allow = nlohmann::json::array();
        for (std::string c : list) {
            std::replace(c.begin(), c.end(), '_', '-');
            allow.push_back("allow-" + c);
        }
        const std::string manifest = "core:" + plugin;
        permissions.push_back(manifest + ":default");
        manifests[manifest] = {{"commands", list}, {"default", allow}};
    }
    nlohmann::json data = {{"capability",
                            {{"identifier", "test"},
                             {"windows", {"*"}},
                             {"local", true},
                             {"remote", {"http://localhost:3000/*"}},
                             {"permissions", permissions}}},
                           {"manifests", manifests}};
    return ipc::build_authority(data, "app.test").value();
}

inline std::shared_ptr<const ipc::CommandAuthority> grant_commands(const std::string& plugin,
                                                                   const std::string& commands) {
    return grant_commands({{plugin, commands}});
}

} // namespace orvane::testing

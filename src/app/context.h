#pragma once

// The build-time record of the application: identity, windows, plugin sections,
// package information and the default icon. Built once at start-up (on its own
// thread, see context_thread.h), read-only afterwards, shared by reference.

#include "app/window_config.h"
#include "support/error.h"
#include "support/semver.h"

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct PackageInfo {
    std::string name;
    semver::Version version;
    std::string authors;
    std::string description;
    std::string short_name;
};

struct Icon {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba; // width * height * 4 bytes, 8 bits per channel
};

// Data the packaging step reads; the running program does not.
struct PackagingData {
    std::vector<std::string> icons;
    std::string minimum_macos_version;
    std::string minimum_ios_version;
    nlohmann::json dmg;
    std::string bundle_version;
};

struct Context {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    std::optional<std::string> frontend_url;
    bool freeze_prototype = false;
    std::map<std::string, nlohmann::json> plugins;
    // Per plugin section, the JSON pointers (relative to the section) of keys given twice.
    std::map<std::string, std::vector<std::string>> plugin_repeated_keys;
    PackageInfo package_info;
    Icon default_window_icon;
    PackagingData packaging;

    // The base against which application paths resolve and pages are judged local:
    // `frontend_url`, else the shell's own scheme origin.
    std::string base_url() const { return frontend_url.value_or("vossa://localhost"); }
    // The plugin's configuration section, or null.
    nlohmann::json plugin_config(std::string_view name) const;
};

inline constexpr const char* kOwnSchemeOrigin = "vossa://localhost";

// Builds the shipped context from the embedded configuration and the build settings.
// Fails only if the embedded data is malformed (a build fault).
Result<std::shared_ptr<const Context>> make_context();

// Same, from explicit data; `settings` fill the "{app_origin}", "{release_host}" and
// "{updater_pubkey}" placeholders. Used by tests.
struct ContextSettings {
    std::string app_origin;
    std::string release_host;
    std::string updater_pubkey;
    std::string main_url_override;
    // Replaces "version" and "packageInfo.version" when not empty.
    std::string version_override;
    // Sets "dangerousAcceptInvalidCerts" in the "updater" section.
    bool updater_accept_invalid_certs = false;
};
Result<std::shared_ptr<const Context>> make_context(std::string_view json_text, std::string_view icon_rgba,
                                                    const ContextSettings& settings);

} // namespace orvane

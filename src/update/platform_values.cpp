#include "update/platform_values.h"

#include <string>

namespace orvane::update {

namespace {

// Kept in the executable and read through a volatile access, so a packager's patch of
// these bytes is what the updater sees.
[[gnu::used]] volatile const char kBundleTypeMarker[] = "__VOSSA_BUNDLE_TYPE_VAR_UNK";

} // namespace

std::string_view package_kind_from_marker(std::string_view marker) {
    static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
        {"__VOSSA_BUNDLE_TYPE_VAR_DEB", "deb"},
        {"__VOSSA_BUNDLE_TYPE_VAR_RPM", "rpm"},
        {"__VOSSA_BUNDLE_TYPE_VAR_APP", "appimage"},
        {"__VOSSA_BUNDLE_TYPE_VAR_MSI", "msi"},
        {"__VOSSA_BUNDLE_TYPE_VAR_NSS", "nsis"}};
    for (const auto& [text, kind] : kKinds) {
        if (marker == text)
            return kind;
    }
    return "app";
}

std::string_view package_kind() {
    std::string marker;
    for (size_t i = 0; i + 1 < sizeof kBundleTypeMarker; ++i)
        marker += kBundleTypeMarker[i];
    return package_kind_from_marker(marker);
}

} // namespace orvane::update

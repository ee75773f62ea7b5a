#include "update/platform_values.h"

#include <string>

namespace orvane::update {

namespace {

// Kept in the executable and read through a volatile access, so a packager's patch of
// these bytes is what the updater sees. A build for the Debian package (ORVANE_PACKAGED)
// carries the "deb" marker from the start.
#if ORVANE_PACKAGED
[[gnu::used]] volatile const char kBundleTypeMarker[] = "__VOSSA_BUNDLE_TYPE_VAR_DEB";
#else
[[gnu::used]] volatile const char kBundleTypeMarker[] = "__VOSSA_BUNDLE_TYPE_VAR_UNK";
#endif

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

bool managed_by_package_manager(std::string_view kind) {
    return kind == "deb" || kind == "rpm";
}

} // namespace orvane::update

// The package kind a bundle-type marker names, and which kinds the package manager owns.

#include "update/platform_values.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane::testing {
namespace {

// The kind found from the marker is what the second function gets, so the two are checked as a
// chain.
TEST(PackageKind, each_marker_names_its_kind_and_only_deb_and_rpm_belong_to_a_package_manager) {
    struct Case {
        const char* marker;
        const char* kind;
        bool managed;
    };
    // A marker has to match whole and in upper case: a trailing X or lower case falls back to
    // "app", just like UNK and the empty string. That fallback is not managed, so an unknown
    // marker is never taken for a packaged install.
    const Case cases[] = {
        {"__VOSSA_BUNDLE_TYPE_VAR_DEB", "deb", true},
        {"__VOSSA_BUNDLE_TYPE_VAR_RPM", "rpm", true},
        {"__VOSSA_BUNDLE_TYPE_VAR_APP", "appimage", false},
        {"__VOSSA_BUNDLE_TYPE_VAR_MSI", "msi", false},
        {"__VOSSA_BUNDLE_TYPE_VAR_NSS", "nsis", false},
        {"__VOSSA_BUNDLE_TYPE_VAR_UNK", "app", false},
        {"__VOSSA_BUNDLE_TYPE_VAR_DEBX", "app", false},
        {"__vossa_bundle_type_var_deb", "app", false},
        {"", "app", false},
    };
    for (const auto& c : cases) {
        auto kind = update::package_kind_from_marker(c.marker);
        EXPECT_EQ(kind, c.kind) << c.marker;
        EXPECT_EQ(update::managed_by_package_manager(kind), c.managed) << c.marker;
    }
}

} // namespace
} // namespace orvane::testing

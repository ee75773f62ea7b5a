#pragma once

// Build settings, fixed at configure time (CMake cache variables). They are defined in a
// small generated library that the executable picks, so a test build of the shell can
// differ in them without building the rest again.

namespace orvane::build_settings {

// Host of the service's web application; window `main` loads https://<host>/dashboard.
extern const char* const kAppOrigin;
// Release download host (may carry a port).
extern const char* const kReleaseHost;
// Base64 of the minisign public-key text that release archives are signed with.
extern const char* const kUpdaterPubkey;
// When not empty, window `main` loads this URL instead of the dashboard (dev and e2e builds).
extern const char* const kMainUrlOverride;
// Permissions added to the shipped capability, separated by ";" (the demo build lets its
// dashboard try a few window commands); empty in the shipped build.
extern const char* const kExtraPermissions;
// When not empty, the application's version instead of the configuration's (a test build
// of a later release).
extern const char* const kVersionOverride;
// Turns the updater section's "dangerousAcceptInvalidCerts" on (a test build whose release
// server has a certificate the test made); off in the shipped build.
extern const bool kUpdaterAcceptInvalidCerts;

} // namespace orvane::build_settings

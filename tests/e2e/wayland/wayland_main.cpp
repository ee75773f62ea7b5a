// Starts a private Wayland desktop (see compositor.h) for this test process before any
// thread exists; ORVANE_E2E_WAYLAND_SEAT says whether its compositor has a seat. The
// tests' fixture (wayland_fixture.h) skips when weston is not installed and fails when it
// is but did not start.

#include "compositor.h"

#include <gtest/gtest.h>

#include <string_view>

int main(int argc, char** argv) {
    orvane::e2e::PrivateCompositor compositor;
    // Test listing (ctest's discovery) needs no compositor.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::string_view(argv[i]).starts_with("--gtest_list_tests");
    if (!listing)
        compositor.start({.seat = ORVANE_E2E_WAYLAND_SEAT != 0});
    ::testing::InitGoogleTest(&argc, argv);
    const int code = RUN_ALL_TESTS();
    // The web engine's own processes, which outlive this one by a moment, may report the
    // compositor's hang-up ("Error reading events from display").
    compositor.stop();
    return code;
}

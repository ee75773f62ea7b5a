// Starts a private desktop (see desktop.h) for this test process before any thread
// exists, so parallel runs never share a display or a port.

#include "desktop.h"

#include <gtest/gtest.h>

namespace {

orvane::e2e::PrivateDesktop* g_desktop = nullptr;

class DesktopEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_EQ(m_start_error, "") << "the private desktop did not start"; }
    void TearDown() override { g_desktop->stop(); }
    std::string m_start_error;
};

} // namespace

int main(int argc, char** argv) {
    orvane::e2e::PrivateDesktop desktop;
    g_desktop = &desktop;
    auto* environment = new DesktopEnvironment;
    // Test listing (ctest's discovery) needs no desktop.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::string_view(argv[i]).starts_with("--gtest_list_tests");
    if (!listing)
        environment->m_start_error = desktop.start();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(environment);
    return RUN_ALL_TESTS();
}

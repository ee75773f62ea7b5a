#pragma once

// A shell on the headless platform with window `main` showing the local page, and calls
// sent from that page to one plugin.

#include "../app/page_call.h"

#include "windowing/window_creation.h"

#include <gtest/gtest.h>

namespace orvane::testing {

struct LocalPageFixture : ::testing::Test {
    TestShell shell{context_with_windows({})};
    AppHandle app = shell.handle();

    LocalPageFixture() {
        WindowConfig main;
        main.url = WebviewUrl::external("http://localhost:3000/");
        EXPECT_TRUE(create_window(app, main));
    }

    SchemeAnswer call(const std::string& plugin, const std::string& command,
                      nlohmann::json args = nlohmann::json::object()) {
        return scheme_call(app, {"plugin:" + plugin + "|" + command, std::move(args)});
    }
};

} // namespace orvane::testing

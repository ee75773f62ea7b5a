#pragma once

// The fixture of the Wayland tests: the process's compositor must run (a test skips,
// saying so, only when weston is not installed), and the whole shell runs on it through
// AppHarness, as on X11. GTK and GDK must not warn while a test runs: on Wayland a call
// that X11 would take a warning for (a popup with no event to grab for, a seat that is
// not there) is where the shell went wrong.

#include "compositor.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::e2e {

class WaylandDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        if (compositor().missing())
            GTEST_SKIP() << "needs weston: " << compositor().start_error();
        ASSERT_TRUE(compositor().running()) << "weston did not start: " << compositor().start_error();
        for (const char* domain : {"Gtk", "Gdk"}) {
            m_handlers.emplace_back(
                domain, g_log_set_handler(
                            domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                            &WaylandDesktop::record, this));
        }
    }

    void TearDown() override {
        for (const auto& [domain, id] : m_handlers)
            g_log_remove_handler(domain.c_str(), id);
        m_handlers.clear();
        EXPECT_EQ(m_warnings, std::vector<std::string>{}) << "GTK warned";
    }

    // A warning that GTK or GDK give by themselves, whatever the shell does.
    virtual bool expected(const std::string&) const { return false; }

  private:
    static void record(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer self) {
        auto* fixture = static_cast<WaylandDesktop*>(self);
        std::string text = std::string(domain ? domain : "") + ": " + (message ? message : "");
        if (!fixture->expected(text))
            fixture->m_warnings.push_back(std::move(text));
    }

    std::vector<std::pair<std::string, guint>> m_handlers;
    std::vector<std::string> m_warnings;
};

} // namespace orvane::e2e

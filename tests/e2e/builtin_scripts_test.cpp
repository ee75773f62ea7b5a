// The built-in page scripts in the real web view: `window.print` goes to the shell's
// command (which the shipped grant refuses) instead of the engine's modal dialog, and the
// path constants are there, read-only, before the page runs.

#include "app_harness.h"

#include <gtest/gtest.h>

namespace orvane::e2e {
namespace {

using nlohmann::json;

TEST(BuiltinScripts, print_asks_the_shell_and_the_path_constants_are_read_only) {
    AppHarness h({.page = "/blank.html"});
    ASSERT_TRUE(h.ok()) << h.error();
    const int code = h.run({
        h.page_loaded("/blank.html"),
        h.evaluate("print", "window.print()"),
        h.evaluate("path", R"((() => {
            const plugins = window.__VOSSA_INTERNALS__.plugins;
            const path = plugins.path;
            try { path.sep = '\\'; } catch (e) {}
            try { plugins.path = null; } catch (e) {}
            return {sep: plugins.path.sep, delimiter: plugins.path.delimiter,
                    frozen: Object.isFrozen(path), listed: Object.keys(plugins).includes('path')};
        })())"),
    });
    ASSERT_EQ(code, 0) << h.diagnostics();
    EXPECT_EQ(h.result("print"), (json{{"error", "Command plugin:webview|print not allowed by ACL"}}));
    EXPECT_EQ(h.result("path"),
              (json{{"ok", {{"sep", "/"}, {"delimiter", ":"}, {"frozen", true}, {"listed", false}}}}));
}

} // namespace
} // namespace orvane::e2e

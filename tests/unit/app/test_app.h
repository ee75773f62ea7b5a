#pragma once

// A shell on the headless platform, for tests of start-up and the run loop.

#include "app/app.h"
#include "app/app_state.h"
#include "app/context.h"
#include "manager/window_manager.h"
#include "platform/headless/headless_platform.h"
#include "shell/app_builder.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::testing {

// The invoke key of every test shell.
inline constexpr const char* kTestInvokeKey = "0123456789abcdefghij";

inline std::shared_ptr<const Context> shipped_context() {
    auto ctx = make_context();
    if (!ctx)
        throw std::runtime_error(ctx.error().message);
    return *ctx;
}

// A copy of the shipped context with other window entries.
inline std::shared_ptr<const Context> context_with_windows(std::vector<WindowConfig> windows) {
    auto ctx = std::make_shared<Context>(*shipped_context());
    ctx->windows = std::move(windows);
    return ctx;
}

struct TestShell {
    platform::headless::HeadlessPlatform platform;
    std::optional<App> app;
    std::vector<std::string> events; // names of the run events seen by the callback

    // `authority` replaces the shipped grants when given.
    explicit TestShell(std::shared_ptr<const Context> context = shipped_context(),
                       std::vector<std::shared_ptr<Plugin>> plugins = {},
                       std::shared_ptr<const ipc::CommandAuthority> authority = nullptr) {
        platform.set_idle_timeout(std::chrono::milliseconds(2000));
        AppBuilder builder(kTestInvokeKey, "/* ipc */");
        if (authority)
            builder.authority(std::move(authority));
        for (auto& p : plugins)
            builder.plugin(std::move(p));
        auto built = builder.build(platform, std::move(context));
        if (!built)
            throw std::runtime_error(built.error().message);
        app.emplace(std::move(*built));
    }

    AppHandle handle() const { return app->handle(); }

    // Every script `webview`'s page ran, one a line, once the main thread is idle (channel
    // messages arrive this way).
    std::string page_scripts(std::string_view webview = "main") {
        platform.drain();
        auto* view =
            static_cast<platform::headless::HeadlessWebView*>(webview_table(handle()).native(webview));
        std::string scripts;
        for (const auto& s : view->evaluated_scripts())
            scripts += s + "\n";
        return scripts;
    }

    static std::string name_of(const RunEvent& e) {
        switch (e.index()) {
        case 0:
            return "Ready";
        case 1:
            return "ExitRequested";
        case 2:
            return "Exit";
        case 3:
            return "WindowEvent";
        case 4:
            return "Opened";
        default:
            return "WebviewDestroyed";
        }
    }
};

} // namespace orvane::testing

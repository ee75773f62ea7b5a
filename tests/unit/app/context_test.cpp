/*
 * Checks the context that make_context builds, first from the shipped configuration and then from
 * a small JSON text with chosen build settings. The settings fill placeholders such as
 * {app_origin}, or replace whole values such as the version, before the result is read back
 * through the context's fields and plugin_config. Bad input of any kind tried here comes back as
 * an error result, not as a partly filled context.
 */
#include "app/context.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {
std::shared_ptr<const Context> shipped() {
    auto ctx = make_context();
    // The ASSERT macros return without a value, so a helper with a result has to use EXPECT.
    EXPECT_TRUE(ctx) << ctx.error().message;
    return *ctx;
}
} // namespace

TEST(Context, holds_the_shipped_identity_window_and_package_info) {
    auto ctx = shipped();
    EXPECT_EQ(ctx->product_name, "Orvane");
    EXPECT_EQ(ctx->version, "0.1.5");
    EXPECT_EQ(ctx->identifier, "com.orvane.app");
    EXPECT_FALSE(ctx->freeze_prototype);
    // This one is an ASSERT because the next line reads the first entry.
    ASSERT_EQ(ctx->windows.size(), 1u);
    const auto& main = ctx->windows[0];
    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url.kind, WebviewUrl::Kind::External);
    EXPECT_EQ(main.width, 1440);
    EXPECT_EQ(main.height, 920);
    EXPECT_EQ(main.min_width, 390);
    EXPECT_EQ(main.min_height, 640);
    EXPECT_EQ(main.title, "Orvane");
    EXPECT_TRUE(main.center && main.hidden_title);
    EXPECT_EQ(main.title_bar_style, platform::TitleBarStyle::Overlay);

    EXPECT_EQ(ctx->package_info.name, "Orvane");
    EXPECT_EQ(ctx->package_info.version, semver::Version(0, 1, 5));
    EXPECT_EQ(ctx->package_info.description, "Orvane for macOS and iOS");
    EXPECT_EQ(ctx->package_info.short_name, "orvane");
    // The icon is 32 pixels wide with four bytes a pixel, so 4096 bytes make 4096 / (32 * 4) = 32
    // rows.
    EXPECT_EQ(ctx->default_window_icon.width, 32u);
    EXPECT_EQ(ctx->default_window_icon.rgba.size(), 4096u);
    EXPECT_EQ(ctx->packaging.minimum_macos_version, "10.13");
}

TEST(Context, plugin_sections_carry_the_deep_link_scheme_and_updater_settings) {
    auto ctx = shipped();
    auto deep_link = ctx->plugin_config("deep-link");
    EXPECT_EQ(deep_link["desktop"]["schemes"], nlohmann::json::array({"orvane"}));
    EXPECT_EQ(deep_link["mobile"][0]["appLink"], false);
    auto updater = ctx->plugin_config("updater");
    ASSERT_EQ(updater["endpoints"].size(), 1u);
    auto endpoint = updater["endpoints"][0].get<std::string>();
    // The host comes from the build settings, so only the scheme and the path are pinned here.
    EXPECT_TRUE(endpoint.starts_with("https://"));
    EXPECT_TRUE(endpoint.ends_with("/downloads/macos/latest.json"));
    EXPECT_EQ(updater["pubkey"].get<std::string>().size(), 152u);
    // Asking for a plugin that has no section gives a JSON null, not an error.
    EXPECT_TRUE(ctx->plugin_config("notification").is_null());
}

TEST(Context, build_settings_fill_the_origin_release_host_key_main_url_version_and_certificate_switch) {
    std::string json = R"({"productName":"Orvane","version":"0.1.5","identifier":"com.orvane.app",
        "frontendUrl":"https://{app_origin}/","windows":[{"url":"https://{app_origin}/dashboard"}],
        "plugins":{"updater":{"endpoints":["https://{release_host}/downloads/macos/latest.json"],"pubkey":"{updater_pubkey}"}},
        "packageInfo":{"name":"Orvane","version":"0.1.5","authors":"Orvane","description":"d","shortName":"orvane"},
        "defaultWindowIcon":{"width":1,"height":1},
        "packaging":{"icons":[],"minimumMacosVersion":"10.13","minimumIosVersion":"14.0","dmg":{},"bundleVersion":"1"}})";
    // The icon in the JSON is 1 by 1, so its pixel data has to be exactly 1 * 1 * 4 = 4 bytes. The
    // settings start with the app origin, the release host and the updater key.
    auto ctx =
        make_context(json, std::string(4, '\xff'), {"example.test", "127.0.0.1:8443", "KEY", ""}).value();
    EXPECT_EQ(ctx->frontend_url, "https://example.test/");
    EXPECT_EQ(ctx->windows[0].url.value, "https://example.test/dashboard");
    EXPECT_EQ(ctx->plugin_config("updater")["endpoints"][0],
              "https://127.0.0.1:8443/downloads/macos/latest.json");
    EXPECT_EQ(ctx->plugin_config("updater")["pubkey"], "KEY");

    // A URL in the fourth setting replaces the window's whole address, path included, so
    // "/dashboard" is gone from the result.
    auto dev =
        make_context(json, std::string(4, '\xff'), {"example.test", "h", "K", "http://localhost:3000/x"});
    EXPECT_EQ(dev.value()->windows[0].url, WebviewUrl::external("http://localhost:3000/x"));

    EXPECT_FALSE(make_context(json, "", {"a", "b", "c", ""})); // icon of the wrong size
    EXPECT_FALSE(make_context("{", "", {}));

    // A test build of a later release that trusts its test release server.
    EXPECT_FALSE(ctx->plugin_config("updater").contains("dangerousAcceptInvalidCerts"));
    // The fifth setting overrides the version in both places that carry it, although the JSON says
    // 0.1.5 in each. The sixth adds the certificate switch to the updater section, which lacked
    // the key in the context built without it.
    auto later =
        make_context(json, std::string(4, '\xff'), {"example.test", "h", "K", "", "0.1.6", true}).value();
    EXPECT_EQ(later->version, "0.1.6");
    EXPECT_EQ(later->package_info.version.to_string(), "0.1.6");
    EXPECT_EQ(later->plugin_config("updater")["dangerousAcceptInvalidCerts"], true);
    // An overriding version has to parse as a semantic version, or no context is built.
    EXPECT_FALSE(make_context(json, std::string(4, '\xff'), {"example.test", "h", "K", "", "not.a.version"}));
}

/*
 * Turns the embedded JSON text and the icon bytes into one immutable Context. The settings act in
 * stages: placeholders are filled in the raw text, version and certificate overrides are applied
 * to the parsed document, and the main URL override is applied while the windows are read. The
 * fields are copied out after that, so an override must be in place before its field is read.
 * Faults in the data come back as an error result instead of an exception.
 */
#include "app/context.h"

#include "app/build_settings.h"
#include "support/fast_json.h"
#include "support/js_literal.h"

namespace orvane {

namespace embedded {
extern const std::string_view context_json;
extern const std::string_view default_window_icon_rgba;
} // namespace embedded

using nlohmann::json;

namespace {

// Runs before parsing, so a placeholder is replaced wherever it stands, and the inserted value
// must itself fit inside a JSON string. The replacements run one after another, each on the result
// of the one before.
std::string fill(std::string_view text, const ContextSettings& s) {
    std::string out = replace_all(text, "{app_origin}", s.app_origin);
    out = replace_all(out, "{release_host}", s.release_host);
    return replace_all(out, "{updater_pubkey}", s.updater_pubkey);
}

} // namespace

json Context::plugin_config(std::string_view name) const {
    auto it = plugins.find(std::string(name));
    return it == plugins.end() ? json(nullptr) : it->second;
}

Result<std::shared_ptr<const Context>> make_context(std::string_view json_text, std::string_view icon_rgba,
                                                    const ContextSettings& settings) {
    std::vector<std::string> repeated;
    json data;
    try {
        // `repeated` collects the pointers of keys given twice, which the parsed document can no
        // longer show.
        data = parse_json(fill(json_text, settings), &repeated);
    } catch (const json::exception&) {
        return make_error("embedded context is not a JSON object");
    }
    if (!data.is_object())
        return make_error("embedded context is not a JSON object");
    // The version is stored in two places; both change, so that Context::version and
    // package_info.version agree.
    if (!settings.version_override.empty()) {
        data["version"] = settings.version_override;
        if (data.contains("packageInfo") && data["packageInfo"].is_object())
            data["packageInfo"]["version"] = settings.version_override;
    }
    // Each level is checked because operator[] on a mutable json adds a missing key; without an
    // updater section nothing is created.
    if (settings.updater_accept_invalid_certs && data.contains("plugins") && data["plugins"].is_object() &&
        data["plugins"].contains("updater") && data["plugins"]["updater"].is_object())
        data["plugins"]["updater"]["dangerousAcceptInvalidCerts"] = true;
    // at() and get() throw on a missing key or a wrong type; the handler at the end turns that
    // into an error, so required fields need no checks of their own.
    try {
        auto ctx = std::make_shared<Context>();
        ctx->product_name = data.at("productName").get<std::string>();
        ctx->version = data.at("version").get<std::string>();
        ctx->identifier = data.at("identifier").get<std::string>();
        // An absent key and an explicit null both leave frontend_url unset, and base_url() then
        // uses the shell's own origin.
        if (data.contains("frontendUrl") && !data["frontendUrl"].is_null())
            ctx->frontend_url = data["frontendUrl"].get<std::string>();
        ctx->freeze_prototype = data.value("freezePrototype", false);
        for (const auto& entry : data.at("windows")) {
            auto window = read_window_config(entry);
            if (!window)
                return std::unexpected(window.error());
            if (window->label == "main" && !settings.main_url_override.empty())
                window->url = WebviewUrl::external(settings.main_url_override);
            ctx->windows.push_back(std::move(*window));
        }
        for (const auto& [name, section] : data.at("plugins").items()) {
            ctx->plugins.emplace(name, section);
            // A JSON pointer writes "~" as "~0" and "/" as "~1", so a plugin named a/b is looked
            // for under /plugins/a~1b.
            std::string prefix = "/plugins/";
            for (char c : name)
                prefix += c == '~' ? std::string("~0") : c == '/' ? std::string("~1") : std::string(1, c);
            for (const auto& pointer : repeated) {
                // The added slash keeps plugin "fs" from taking the pointers of "fs-x". Only the
                // prefix is cut off: /plugins/updater/pubkey is stored as /pubkey.
                if (pointer.starts_with(prefix + "/"))
                    ctx->plugin_repeated_keys[name].push_back(pointer.substr(prefix.size()));
            }
        }

        const json& pkg = data.at("packageInfo");
        ctx->package_info.name = pkg.at("name").get<std::string>();
        ctx->package_info.version = TRY(semver::Version::parse(pkg.at("version").get<std::string>()));
        ctx->package_info.authors = pkg.at("authors").get<std::string>();
        ctx->package_info.description = pkg.at("description").get<std::string>();
        ctx->package_info.short_name = pkg.at("shortName").get<std::string>();

        const json& icon = data.at("defaultWindowIcon");
        ctx->default_window_icon.width = icon.at("width").get<uint32_t>();
        ctx->default_window_icon.height = icon.at("height").get<uint32_t>();
        // size_t widens the product before 32-bit arithmetic could wrap. A 32 by 32 icon needs
        // exactly 4096 bytes.
        if (icon_rgba.size() != size_t{ctx->default_window_icon.width} * ctx->default_window_icon.height * 4)
            return make_error("embedded window icon has the wrong size");
        ctx->default_window_icon.rgba.assign(icon_rgba.begin(), icon_rgba.end());

        const json& packaging = data.at("packaging");
        ctx->packaging.icons = packaging.at("icons").get<std::vector<std::string>>();
        ctx->packaging.minimum_macos_version = packaging.at("minimumMacosVersion").get<std::string>();
        ctx->packaging.minimum_ios_version = packaging.at("minimumIosVersion").get<std::string>();
        ctx->packaging.dmg = packaging.at("dmg");
        ctx->packaging.bundle_version = packaging.at("bundleVersion").get<std::string>();
        return std::shared_ptr<const Context>(std::move(ctx));
    } catch (const json::exception& e) {
        return make_error(std::string("embedded context: ") + e.what());
    }
}

Result<std::shared_ptr<const Context>> make_context() {
    // The values are matched by position to the fields of ContextSettings; five of them are
    // strings, so a swapped pair would still compile.
    ContextSettings settings{build_settings::kAppOrigin,       build_settings::kReleaseHost,
                             build_settings::kUpdaterPubkey,   build_settings::kMainUrlOverride,
                             build_settings::kVersionOverride, build_settings::kUpdaterAcceptInvalidCerts};
    return make_context(embedded::context_json, embedded::default_window_icon_rgba, settings);
}

} // namespace orvane

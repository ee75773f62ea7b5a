// The update check against real servers on 127.0.0.1: the endpoint loop, manifest
// reading, the version rules, the platform choice, headers, proxy, TLS and limits.

#include "../../common/faulty_server.h"
#include "../../common/local_servers.h"

#include "update/update_check.h"
#include "update/updater_errors.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace orvane::update {
namespace {

using nlohmann::json;
using testing::LocalServer;

constexpr const char* kSignature = "c2lnbmF0dXJl";

std::string dynamic_manifest(const std::string& version) {
    return json{
        {"version", version}, {"url", "https://example.com/Orvane.app.tar.gz"}, {"signature", kSignature}}
        .dump();
}

// Serves fixed answers by path and remembers every request's path and headers.
struct ReleaseServer {
    struct Answer {
        int status = 200;
        std::string body;
    };
    LocalServer server;
    std::map<std::string, Answer> answers;
    std::mutex mutex;
    std::vector<std::string> paths;
    std::vector<httplib::Headers> headers;

    explicit ReleaseServer(bool tls = false) : server(tls) {
        server.routes().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            paths.push_back(request.target); // as sent, not decoded
            headers.push_back(request.headers);
            auto it = answers.find(request.path);
            if (it == answers.end()) {
                response.status = 404;
                return;
            }
            response.status = it->second.status;
            if (!it->second.body.empty())
                response.set_content(it->second.body, "application/json");
        });
        EXPECT_TRUE(server.start());
    }
    std::string url(const std::string& path) { return server.url(path); }
};

UpdaterConfig config_for(std::vector<std::string> endpoints) {
    UpdaterConfig config;
    config.dangerous_insecure_transport_protocol = true;
    config.endpoints = std::move(endpoints);
    config.pubkey = "key";
    return config;
}

Result<std::optional<AvailableUpdate>> check(const UpdaterConfig& config, CheckOptions options = {},
                                             const std::string& current = "0.1.5") {
    return check_for_update(config, semver::Version::parse(current).value(), options,
                            [] { return Result<std::string>("/Applications/Orvane.app"); });
}

constexpr const char* kRefused = "http://127.0.0.1:1/latest.json";

TEST(UpdateCheck, the_endpoint_loop_skips_remembers_and_stops_as_it_should) {
    ReleaseServer s;
    s.answers["/ok"] = {200, dynamic_manifest("0.1.6")};
    s.answers["/none"] = {204, ""};
    s.answers["/garbage"] = {200, "this is not JSON"};
    s.answers["/no-version"] = {200, R"({"url": "https://example.com/a", "signature": "x"})"};

    auto offered = check(config_for({kRefused, s.url("/ok")}));
    ASSERT_TRUE(offered) << offered.error().message;
    ASSERT_TRUE(*offered);
    EXPECT_EQ((*offered)->version, "0.1.6");
    EXPECT_EQ((*offered)->install_path, "/Applications/Orvane.app");

    auto refused_then_404 = check(config_for({kRefused, s.url("/missing")}));
    ASSERT_FALSE(refused_then_404);
    EXPECT_NE(refused_then_404.error().message, kNoRelease);
    EXPECT_NE(refused_then_404.error().message.find("onnect"), std::string::npos)
        << refused_then_404.error().message;

    auto all_404 = check(config_for({s.url("/missing"), s.url("/missing-too")}));
    ASSERT_FALSE(all_404);
    EXPECT_EQ(all_404.error().message, kNoRelease);

    s.paths.clear();
    auto no_content = check(config_for({s.url("/none"), s.url("/ok")}));
    ASSERT_TRUE(no_content);
    EXPECT_FALSE(*no_content);
    EXPECT_EQ(s.paths, std::vector<std::string>{"/none"});

    s.paths.clear();
    auto not_json = check(config_for({s.url("/garbage"), s.url("/ok")}));
    ASSERT_FALSE(not_json);
    EXPECT_TRUE(not_json.error().message.starts_with("error decoding response body"))
        << not_json.error().message;
    EXPECT_EQ(s.paths, std::vector<std::string>{"/garbage"});

    auto skipped = check(config_for({s.url("/no-version")}));
    ASSERT_FALSE(skipped);
    EXPECT_EQ(skipped.error().message, "missing field `version`");
    auto skipped_then_ok = check(config_for({s.url("/no-version"), s.url("/ok")}));
    ASSERT_TRUE(skipped_then_ok && *skipped_then_ok);

    EXPECT_EQ(check(config_for({})).error().message, kNoEndpoints);
}

TEST(UpdateCheck, versions_are_read_with_their_prefixes_and_offered_by_the_rule) {
    ReleaseServer s;
    struct Case {
        std::string manifest;
        bool allow_downgrades;
        std::optional<std::string> offered; // none: no update
    };
    const Case cases[] = {
        {dynamic_manifest("v0.1.6"), false, "0.1.6"},
        {dynamic_manifest("vv0.1.6"), false, "0.1.6"},
        {json{{"name", "0.1.7"}, {"url", "https://example.com/a"}, {"signature", kSignature}}.dump(), false,
         "0.1.7"},
        {dynamic_manifest("0.1.5"), false, std::nullopt},
        {dynamic_manifest("0.1.5"), true, std::nullopt},
        {dynamic_manifest("0.1.4"), false, std::nullopt},
        {dynamic_manifest("0.1.4"), true, "0.1.4"},
        {dynamic_manifest("0.1.6-beta.1"), false, "0.1.6-beta.1"},
        {dynamic_manifest("0.1.5+build.2"), true, "0.1.5+build.2"},
    };
    for (const auto& c : cases) {
        s.answers["/m"] = {200, c.manifest};
        CheckOptions options;
        options.allow_downgrades = c.allow_downgrades;
        auto result = check(config_for({s.url("/m")}), options);
        ASSERT_TRUE(result) << c.manifest << ": " << result.error().message;
        ASSERT_EQ(result->has_value(), c.offered.has_value()) << c.manifest;
        if (c.offered) {
            EXPECT_EQ((*result)->version, *c.offered) << c.manifest;
        }
    }
    // A pre-release ranks below its release.
    s.answers["/m"] = {200, dynamic_manifest("0.1.6-beta.1")};
    auto older = check(config_for({s.url("/m")}), {}, "0.1.6");
    ASSERT_TRUE(older);
    EXPECT_FALSE(*older);
}

TEST(UpdateCheck, manifest_faults_name_what_is_wrong) {
    ReleaseServer s;
    const std::pair<std::string, std::string> cases[] = {
        {R"({"version": "0.1.6"})", "the `url` field was not set on the updater response"},
        {R"({"version": "0.1.6", "url": "https://example.com/a"})",
         "the `signature` field was not set on the updater response"},
        {R"({"version": "0.1.6", "version": "0.1.7", "url": "https://e.com/a", "signature": "x"})",
         "duplicate field `version`"},
        {R"({"version": "0.1.6", "name": "0.1.7", "url": "https://e.com/a", "signature": "x"})",
         "duplicate field `version`"},
        {R"({"version": "0.1.6", "platforms": {"darwin-x86_64": {"url": "https://e.com/a", "url": "https://e.com/b", "signature": "x"}}})",
         "duplicate field `url`"},
        {R"({"version": "0.1.6", "platforms": {"darwin-x86_64": {"signature": "x"}}})",
         "missing field `url`"},
        {R"({"version": "one", "url": "https://e.com/a", "signature": "x"})", "invalid semantic version"},
    };
    for (const auto& [manifest, text] : cases) {
        s.answers["/m"] = {200, manifest};
        auto result = check(config_for({s.url("/m")}));
        ASSERT_FALSE(result) << manifest;
        EXPECT_TRUE(result.error().message.starts_with(text)) << manifest << ": " << result.error().message;
    }
    s.answers["/m"] = {200, R"({"version": "0.1.6", "url": "https://e.com/a", "signature": "x",
                               "pub_date": "2024-02-30T00:00:00Z"})"};
    auto bad_date = check(config_for({s.url("/m")}));
    ASSERT_FALSE(bad_date);
    EXPECT_TRUE(bad_date.error().message.starts_with("invalid value for `pub_date`: "))
        << bad_date.error().message;

    s.answers["/m"] = {200,
                       R"({"version": "0.1.6", "url": "https://e.com/a", "signature": "x", "notes": "Fixes",
                               "pub_date": "2024-02-29T10:00:00+01:00"})"};
    auto dated = check(config_for({s.url("/m")}));
    ASSERT_TRUE(dated && *dated);
    EXPECT_EQ((*dated)->notes, "Fixes");
    EXPECT_TRUE((*dated)->date);
    EXPECT_EQ(json::parse((*dated)->raw_manifest)["notes"], "Fixes");
}

TEST(UpdateCheck, the_platform_entry_is_the_target_or_the_kind_then_the_plain_key) {
    ReleaseServer s;
    auto entry = [](const std::string& name) {
        return json{{"url", "https://example.com/" + name}, {"signature", name}};
    };
    auto manifest = [&](json platforms) {
        return json{{"version", "0.1.6"}, {"platforms", std::move(platforms)}}.dump();
    };
    struct Case {
        json platforms;
        std::optional<std::string> target;
        std::string expected; // the chosen entry's signature, or the error text
    };
    const Case cases[] = {
        {{{"darwin-x86_64", entry("plain")}, {"darwin-x86_64-app", entry("app")}}, std::nullopt, "app"},
        {{{"darwin-x86_64", entry("plain")}}, std::nullopt, "plain"},
        {{{"linux-x86_64", entry("linux")}},
         std::nullopt,
         "None of the fallback platforms `[\"darwin-x86_64-app\", \"darwin-x86_64\"]` were found in the "
         "response "
         "`platforms` object"},
        {{{"darwin-universal", entry("universal")}, {"darwin-x86_64", entry("plain")}},
         "darwin-universal",
         "universal"},
        {{{"darwin-x86_64", entry("plain")}},
         "darwin-universal",
         "the platform `darwin-universal` was not found in the response `platforms` object"},
    };
    for (const auto& c : cases) {
        s.answers["/m"] = {200, manifest(c.platforms)};
        CheckOptions options;
        options.target = c.target;
        auto result = check(config_for({s.url("/m")}), options);
        if (result && *result) {
            EXPECT_EQ((*result)->signature, c.expected) << c.platforms;
        } else {
            EXPECT_EQ(result ? std::string("no update") : result.error().message, c.expected) << c.platforms;
        }
    }
}

TEST(UpdateCheck, endpoint_templates_are_filled_in_both_spellings) {
    ReleaseServer s;
    CheckOptions options;
    options.target = "darwin-universal";
    auto config =
        config_for({s.url("/{{target}}-{{arch}}/{{current_version}}/{{bundle_type}}?v={{current_version}}")});
    (void)check(config, options, "1.0.0+build.5"); // nothing is served there
    ASSERT_EQ(s.paths.size(), 1u);
    EXPECT_EQ(s.paths[0], "/darwin-universal-x86_64/1.0.0%2Bbuild.5/app?v=1.0.0%2Bbuild.5");
}

TEST(UpdateCheck, headers_go_out_with_the_accept_default_and_stay_with_the_update) {
    ReleaseServer s;
    s.answers["/ok"] = {200, dynamic_manifest("0.1.6")};
    CheckOptions options;
    set_header(options.headers, {"X-A", "first"});
    set_header(options.headers, {"x-a", "second"});
    auto result = check(config_for({s.url("/ok")}), options);
    ASSERT_TRUE(result && *result);
    ASSERT_EQ(s.headers.size(), 1u);
    EXPECT_EQ(s.headers[0].count("X-A"), 1u);
    EXPECT_EQ(s.headers[0].find("X-A")->second, "second");
    EXPECT_EQ(s.headers[0].find("Accept")->second, "application/json");
    EXPECT_EQ(s.headers[0].find("User-Agent")->second, "vossa-plugin-updater/2.10.1");
    EXPECT_EQ((*result)->headers, (std::vector<http::Header>{{"x-a", "second"}}));

    set_header(options.headers, {"Accept", "text/plain"});
    ASSERT_TRUE(check(config_for({s.url("/ok")}), options));
    EXPECT_EQ(s.headers[1].find("Accept")->second, "text/plain");
    EXPECT_EQ(s.headers[1].count("Accept"), 1u);

    EXPECT_EQ(check_header("bad name", "x\n").error().message, kInvalidHeaderName);
    EXPECT_EQ(check_header("X-Test", "a\nb").error().message, kInvalidHeaderValue);
    EXPECT_TRUE(check_header("X-Test", "tab\tand \xC3\xA9"));
}

TEST(UpdateCheck, tls_is_verified_unless_the_configuration_switches_it_off) {
    ReleaseServer s(true);
    s.answers["/ok"] = {200, dynamic_manifest("0.1.6")};
    auto config = config_for({s.url("/ok")});
    auto refused = check(config);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("certificate"), std::string::npos) << refused.error().message;

    config.dangerous_accept_invalid_certs = true;
    auto accepted = check(config);
    ASSERT_TRUE(accepted && *accepted) << (accepted ? "" : accepted.error().message);
}

TEST(UpdateCheck, a_proxy_carries_every_request_with_its_credentials) {
    ReleaseServer s(true);
    s.answers["/ok"] = {200, dynamic_manifest("0.1.6")};
    testing::ConnectProxy proxy;
    ASSERT_GT(proxy.port(), 0);
    auto config = config_for({s.url("/ok")});
    config.dangerous_accept_invalid_certs = true;
    CheckOptions options;
    options.proxy = "http://user:secret@127.0.0.1:" + std::to_string(proxy.port());
    auto result = check(config, options);
    ASSERT_TRUE(result && *result) << (result ? "" : result.error().message);
    EXPECT_EQ((*result)->proxy, options.proxy);
    ASSERT_EQ(proxy.requests().size(), 1u);
    // "user:secret" in Base64.
    EXPECT_EQ(proxy.requests()[0],
              "CONNECT 127.0.0.1:" + std::to_string(s.server.port()) + " Basic dXNlcjpzZWNyZXQ=");

    options.proxy = "ftp://127.0.0.1:21";
    auto unknown = check(config, options);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "unknown proxy scheme `ftp`");
}

TEST(UpdateCheck, a_large_manifest_is_read_and_a_slow_or_endless_answer_ends_in_a_transport_error) {
    LocalServer server;
    server.routes().Get("/slow", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        response.set_content(dynamic_manifest("0.1.6"), "application/json");
    });
    server.routes().Get("/endless", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
            static const std::string piece(1 << 16, ' ');
            return sink.write(piece.data(), piece.size());
        });
    });
    server.routes().Get("/large", [](const httplib::Request&, httplib::Response& response) {
        json manifest = json::parse(dynamic_manifest("0.1.6"));
        manifest["notes"] = std::string(50 << 20, 'n');
        response.set_content(manifest.dump(), "application/json");
    });
    ASSERT_TRUE(server.start());
    // Large but within bounds: read whole.
    auto large = check(config_for({server.url("/large")}));
    ASSERT_TRUE(large && *large) << (large ? "" : large.error().message);
    EXPECT_EQ((*large)->notes->size(), size_t{50} << 20);

    CheckOptions options;
    options.timeout = std::chrono::milliseconds(200);
    auto slow = check(config_for({server.url("/slow")}), options);
    ASSERT_FALSE(slow);
    EXPECT_NE(slow.error().message.find("imeout"), std::string::npos) << slow.error().message;

    auto endless = check(config_for({server.url("/endless")}));
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error().message, "the response body is larger than 67108864 bytes");
}

TEST(UpdateCheck, a_manifest_body_that_cannot_be_read_ends_the_check_but_no_answer_moves_on) {
    using testing::FaultyServer;
    using After = FaultyServer::After;
    const std::string body(4000, ' ');
    const std::string half = body.substr(0, 1500);
    const std::string too_large(kMaxManifestBytes + 1, ' ');
    struct Case {
        std::string name;
        std::string reply;
        After after;
        std::string error; // a part of the text; empty: the next endpoint answers
    };
    const Case cases[] = {
        {"closed mid-body", FaultyServer::head(body.size()) + half, After::Close,
         "Transferred a partial file"},
        {"closed mid-chunk", FaultyServer::chunked_head() + "fa0\r\n" + half, After::Close,
         "Transferred a partial file"},
        {"closed after the head", FaultyServer::head(body.size()), After::Close,
         "Transferred a partial file"},
        {"stalled mid-body", FaultyServer::head(body.size()) + half, After::Stall, "Timeout was reached"},
        {"past the size limit", FaultyServer::head(too_large.size()) + too_large, After::Close,
         "the response body is larger than 67108864 bytes"},
        {"closed before the head", "", After::Close, ""},
        {"stalled before the head", "", After::Stall, ""},
    };
    ReleaseServer next;
    next.answers["/ok"] = {200, dynamic_manifest("0.1.6")};
    CheckOptions options;
    // Only a stall waits for it; a closed connection fails long before.
    options.timeout = std::chrono::seconds(2);
    for (const auto& c : cases) {
        FaultyServer faulty(c.reply, c.after);
        ASSERT_NE(faulty.port(), 0);
        next.paths.clear();
        auto result = check(config_for({faulty.url("/latest.json"), next.url("/ok")}), options);
        if (c.error.empty()) {
            ASSERT_TRUE(result && *result)
                << c.name << ": " << (result ? "no update" : result.error().message);
            EXPECT_EQ(next.paths, std::vector<std::string>{"/ok"}) << c.name;
            continue;
        }
        ASSERT_FALSE(result) << c.name << ": the next endpoint was asked";
        EXPECT_NE(result.error().message.find(c.error), std::string::npos)
            << c.name << ": " << result.error().message;
        EXPECT_TRUE(next.paths.empty()) << c.name;
    }
}

TEST(UpdaterConfig, the_section_reads_both_spellings_and_refuses_what_is_wrong) {
    auto config = read_updater_config({{"endpoints", {"https://releases.example.com/latest.json"}},
                                       {"pubkey", "abc"},
                                       {"dangerous-accept-invalid-certs", true},
                                       {"windows", {{"installMode", "passive"}}},
                                       {"unknown", 1}});
    ASSERT_TRUE(config) << config.error().message;
    EXPECT_TRUE(config->dangerous_accept_invalid_certs);
    EXPECT_FALSE(config->dangerous_insecure_transport_protocol);
    EXPECT_EQ(config->endpoints, std::vector<std::string>{"https://releases.example.com/latest.json"});

    struct Case {
        json section;
        std::vector<std::string> repeated;
        std::string error;
    };
    const Case cases[] = {
        {{{"endpoints", json::array()}}, {}, "missing field `pubkey`"},
        {{{"pubkey", "k"}, {"endpoints", {"http://releases.example.com/latest.json"}}},
         {},
         kInsecureEndpoint},
        {{{"pubkey", "k"}}, {"/pubkey"}, "duplicate field `pubkey`"},
        {{{"pubkey", "k"}, {"dangerousAcceptInvalidCerts", true}, {"dangerous-accept-invalid-certs", true}},
         {},
         "duplicate field `dangerousAcceptInvalidCerts`"},
        {{{"pubkey", "k"}, {"endpoints", {"not a url"}}}, {}, "relative URL without a base"},
    };
    for (const auto& c : cases) {
        auto read = read_updater_config(c.section, c.repeated);
        ASSERT_FALSE(read) << c.section;
        EXPECT_TRUE(read.error().message.starts_with(c.error)) << c.section << ": " << read.error().message;
    }
    EXPECT_TRUE(read_updater_config({{"pubkey", "k"},
                                     {"dangerousInsecureTransportProtocol", true},
                                     {"endpoints", {"http://127.0.0.1:8080/latest.json"}}}));
}

} // namespace
} // namespace orvane::update

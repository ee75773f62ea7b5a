// What the updater's transport refuses and how it ends: URLs that are not http or https,
// plain http (and a redirect to it) while insecure transport is off, an option libcurl
// will not take, a handler that runs out of memory inside libcurl's callback, a manifest
// with more values than the limit, and a stalled request ended by its stop token.

#include "../../common/faulty_server.h"
#include "../../common/local_servers.h"

#include "support/base64.h"
#include "update/download.h"
#include "update/http_client.h"
#include "update/minisign_sign.h"
#include "update/update_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <new>
#include <thread>

namespace orvane::update {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::FaultyServer;
using testing::LocalServer;

constexpr const char* kSecureOnly = "it must use a secure protocol like `https`";

std::string manifest(const std::string& archive_url) {
    return json{{"version", "0.1.6"}, {"url", archive_url}, {"signature", "c2ln"}}.dump();
}

UpdaterConfig config_for(std::vector<std::string> endpoints, bool insecure) {
    UpdaterConfig config;
    config.dangerous_insecure_transport_protocol = insecure;
    config.dangerous_accept_invalid_certs = true; // the TLS server's certificate is the test's
    config.endpoints = std::move(endpoints);
    config.pubkey = "key";
    return config;
}

Result<std::optional<AvailableUpdate>> check(const UpdaterConfig& config, CheckOptions options = {}) {
    return check_for_update(config, semver::Version::parse("0.1.5").value(), options,
                            [] { return Result<std::string>("/Applications/Orvane.app"); });
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// A plain and a TLS server; "/to-plain" on the TLS one redirects to the plain one's
// manifest, whose archive is plain http too.
struct Servers : ::testing::Test {
    LocalServer plain;
    LocalServer tls{true};
    std::atomic<int> plain_requests{0};

    void SetUp() override {
        plain.routes().Get("/latest.json", [this](const httplib::Request&, httplib::Response& response) {
            ++plain_requests;
            response.set_content(manifest(plain.url("/Orvane.app.tar.gz")), "application/json");
        });
        plain.routes().Get("/Orvane.app.tar.gz",
                           [this](const httplib::Request&, httplib::Response& response) {
                               ++plain_requests;
                               response.set_content("archive", "application/octet-stream");
                           });
        tls.routes().Get("/latest.json", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(manifest(tls.url("/Orvane.app.tar.gz")), "application/json");
        });
        tls.routes().Get("/to-plain", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(plain.url("/latest.json"), 302);
        });
        tls.routes().Get("/archive-to-plain", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(plain.url("/Orvane.app.tar.gz"), 307);
        });
        ASSERT_TRUE(plain.start());
        ASSERT_TRUE(tls.start());
    }
};

TEST(TransportRules, only_http_and_https_urls_are_requested_and_only_https_when_insecure_transport_is_off) {
    struct Case {
        std::string url;
        bool https_only;
        std::string refusal; // empty: allowed
    };
    const Case cases[] = {
        {"https://releases.example.com/latest.json", true, ""},
        {"http://releases.example.com/latest.json", false, ""},
        {"http://releases.example.com/latest.json", true, kSecureOnly},
        {"ftp://releases.example.com/latest.json", false, "only http and https are requested"},
        {"file:///etc/passwd", false, "only http and https are requested"},
        {"gopher://releases.example.com/", true, "only http and https are requested"},
    };
    for (const auto& c : cases) {
        http::ClientSettings settings;
        settings.https_only = c.https_only;
        auto checked = http::check_url(c.url, settings);
        if (c.refusal.empty()) {
            EXPECT_TRUE(checked) << c.url << ": " << checked.error().message;
            continue;
        }
        ASSERT_FALSE(checked) << c.url;
        EXPECT_EQ(checked.error().message, "the URL `" + c.url + "` is refused: " + c.refusal);
        EXPECT_EQ(checked.error().kind, http::kCannotBeSetUp) << c.url;
    }
}

TEST_F(Servers, an_endpoint_that_is_not_http_ends_the_check_before_any_request) {
    // The next endpoint would answer; the refusal is not one endpoint's failure.
    auto refused = check(config_for({"ftp://127.0.0.1:1/latest.json", plain.url("/latest.json")}, true));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "the URL `ftp://127.0.0.1:1/latest.json` is refused: only http and https are requested");
    EXPECT_EQ(plain_requests.load(), 0);
}

TEST_F(Servers, an_option_libcurl_refuses_ends_the_check_before_any_request) {
    // libcurl takes no text option longer than 8 000 000 bytes; the proxy is the page's.
    CheckOptions options;
    options.proxy = "http://127.0.0.1:1/" + std::string(8'000'000, 'p');
    auto refused = check(config_for({plain.url("/latest.json"), plain.url("/latest.json")}, true), options);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.starts_with("the HTTP client cannot be set up: "))
        << refused.error().message;
    EXPECT_EQ(plain_requests.load(), 0) << "the request went out without its proxy";
}

TEST_F(Servers, a_redirect_from_https_to_http_is_refused_unless_insecure_transport_is_allowed) {
    auto refused = check(config_for({tls.url("/to-plain")}, false));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "the redirect to `" + plain.url("/latest.json") + "` is refused: " + kSecureOnly);
    EXPECT_EQ(plain_requests.load(), 0);

    auto followed = check(config_for({tls.url("/to-plain")}, true));
    ASSERT_TRUE(followed && *followed) << (followed ? "no update" : followed.error().message);
    EXPECT_EQ(plain_requests.load(), 1);
}

TEST_F(Servers, an_http_archive_url_or_a_redirect_to_one_is_refused_unless_insecure_transport_is_allowed) {
    auto offered = check(config_for({tls.url("/latest.json")}, false));
    ASSERT_TRUE(offered && *offered) << (offered ? "no update" : offered.error().message);
    AvailableUpdate update = **offered;
    auto ignore = [](const std::string&) {};

    update.download_url = plain.url("/Orvane.app.tar.gz");
    auto plain_archive = download_and_verify(update, std::nullopt, std::nullopt, ignore);
    ASSERT_FALSE(plain_archive);
    EXPECT_EQ(plain_archive.error().message,
              "the URL `" + update.download_url + "` is refused: " + kSecureOnly);

    update.download_url = tls.url("/archive-to-plain");
    auto redirected = download_and_verify(update, std::nullopt, std::nullopt, ignore);
    ASSERT_FALSE(redirected);
    EXPECT_EQ(redirected.error().message,
              "the redirect to `" + plain.url("/Orvane.app.tar.gz") + "` is refused: " + kSecureOnly);
    EXPECT_EQ(plain_requests.load(), 0);

    // With the switch on, the same archive is fetched (and then fails verification).
    update.config.dangerous_insecure_transport_protocol = true;
    update.download_url = plain.url("/Orvane.app.tar.gz");
    auto fetched = download_and_verify(update, std::nullopt, std::nullopt, ignore);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(plain_requests.load(), 1);
    EXPECT_FALSE(contains(fetched.error().message, "refused")) << fetched.error().message;
}

TEST_F(Servers, a_handler_that_runs_out_of_memory_fails_the_transfer_instead_of_unwinding_through_libcurl) {
    http::ClientSettings settings;
    struct Case {
        std::string name;
        http::Handlers handlers;
        std::string error;
    };
    const Case cases[] = {
        {"piece",
         {nullptr, [](std::string_view) { throw std::bad_alloc(); }},
         "the response could not be kept: out of memory"},
        {"head",
         {[](const http::ResponseHead&) -> bool { throw std::bad_alloc(); }, nullptr},
         "the response could not be kept: out of memory"},
        {"other",
         {nullptr, [](std::string_view) { throw std::runtime_error("no"); }},
         "the response could not be kept"},
    };
    for (const auto& c : cases) {
        auto result = http::get(plain.url("/Orvane.app.tar.gz"), {}, settings, c.handlers);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, c.error) << c.name;
    }
}

TEST(TransportRules, a_manifest_with_more_values_than_the_limit_is_refused_before_it_is_parsed) {
    LocalServer server;
    // Each "{}" is a value of its own; "," and ":" inside strings count for nothing.
    auto objects = [](size_t count) {
        std::string body =
            R"({"version": "0.1.6", "url": "https://e.com/a,b:c[d{", "signature": "x", "padding": [)";
        for (size_t i = 0; i < count; ++i)
            body += i == 0 ? "{}" : ",{}";
        return body + "]}";
    };
    // The document, its four keys and their four values: 9 values besides the padding's.
    const size_t fitting = kMaxManifestValues - 9;
    server.routes().Get("/fits", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(objects(fitting), "application/json");
    });
    server.routes().Get("/over", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(objects(fitting + 1), "application/json");
    });
    ASSERT_TRUE(server.start());

    auto fits = check(config_for({server.url("/fits")}, true));
    ASSERT_TRUE(fits && *fits) << (fits ? "no update" : fits.error().message);
    auto over = check(config_for({server.url("/over")}, true));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "error decoding response body: more than 100000 JSON values");
}

TEST(TransportRules, a_stop_ends_a_request_that_waits_without_a_time_limit_at_once) {
    // A server that takes the request and never answers, and one that stalls mid-body.
    FaultyServer silent("", FaultyServer::After::Stall);
    FaultyServer stalled(FaultyServer::head(4000) + std::string(1500, 'x'), FaultyServer::After::Stall);
    ASSERT_NE(silent.port(), 0);
    ASSERT_NE(stalled.port(), 0);
    for (const auto* server : {&silent, &stalled}) {
        std::stop_source stop;
        UpdaterConfig config = config_for({server->url("/latest.json")}, true);
        CheckOptions options;
        options.stop = stop.get_token();
        auto checked = std::async(std::launch::async, [&] { return check(config, options); });
        // The request is under way and would wait for as long as the server does.
        EXPECT_EQ(checked.wait_for(300ms), std::future_status::timeout);
        stop.request_stop();
        ASSERT_EQ(checked.wait_for(2s), std::future_status::ready) << "the stop did not end the request";
        auto result = checked.get();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "the transfer was stopped: the application is shutting down");
    }
    // A stopped token refuses a request before it starts.
    std::stop_source stop;
    stop.request_stop();
    http::ClientSettings settings;
    settings.stop = stop.get_token();
    auto refused = http::get(silent.url("/"), {}, settings, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, http::kStopped);
}

} // namespace
} // namespace orvane::update

// Downloading a release archive from a real server: progress messages piece by piece,
// failure texts, header replacement, and verification before the bytes are handed on.

#include "../../common/local_servers.h"

#include "support/base64.h"
#include "update/download.h"
#include "update/minisign_sign.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace orvane::update {
namespace {

using testing::LocalServer;
using namespace std::chrono_literals;

// The handlers run on the server's own threads while the test body runs on its thread, so what
// both sides touch is a lock-guarded list, an atomic flag, or the archive, which stays unchanged
// once SetUp has filled it.
struct DownloadFixture : ::testing::Test {
    std::string archive = std::string(5000, 'a');
    minisign::KeyPair keys = minisign::generate_key_pair().value();
    std::mutex mutex;
    std::vector<httplib::Headers> seen;
    // Ends the stall of "/stalls" when the test is over.
    std::atomic<bool> finished{false};
    // The listener has seen a Progress message: "/pieces" sends its second piece only
    // then, so the client cannot receive the two as one.
    std::atomic<bool> progressed{false};
    // Declared after what its handlers read, so it stops before those go.
    LocalServer server;

    // A destructor body runs before the members are destroyed, so the flag is already up when the
    // server goes down. A handler still waiting in "/stalls" then leaves at its next 5 ms poll
    // instead of holding the shutdown for up to 30 s.
    ~DownloadFixture() override { finished = true; }

    void SetUp() override {
        // 31 is odd, so the low byte runs through 256 different values before it repeats: index 9
        // gives 279, stored as 23. The archive thus holds zero bytes, line ends and bytes above
        // 127, which a download treating the body as text would damage.
        for (size_t i = 0; i < archive.size(); ++i)
            archive[i] = static_cast<char>(i * 31);
        auto& routes = server.routes();
        // Two pieces, 4096 and 904 bytes; the second once the client has taken the first
        // (30 s at most).
        routes.Get("/pieces", [this](const httplib::Request& request, httplib::Response& response) {
            remember(request);
            // Reset for each request, because one test may fetch "/pieces" several times. A flag
            // left over from the previous download would let the second piece go out at once, and
            // the client could then receive both as one.
            progressed = false;
            // With a known length the library announces 5000 bytes and calls the provider again,
            // with the offset moved on by what was written, until that many have gone out.
            response.set_content_provider(archive.size(), "application/octet-stream",
                                          [this](size_t offset, size_t, httplib::DataSink& sink) {
                                              // Offset 0 sends 4096 bytes; the next call comes
                                              // with offset 4096 and sends 5000 - 4096 = 904.
                                              size_t length = offset == 0 ? 4096 : archive.size() - offset;
                                              if (offset != 0)
                                                  wait_until([this] { return progressed.load(); }, 30s);
                                              return sink.write(archive.data() + offset, length);
                                          });
        });
        // The first piece, then nothing for as long as the test lasts (30 s at most).
        routes.Get("/stalls", [this](const httplib::Request&, httplib::Response& response) {
            // The head promises 5000 bytes but 4096 arrive, so the client has good reason to keep
            // waiting and its own time limit has to end the transfer.
            response.set_content_provider(archive.size(), "application/octet-stream",
                                          [this](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset == 0)
                                                  return sink.write(archive.data(), 4096);
                                              wait_until([this] { return finished.load(); }, 30s);
                                              // False abandons the response, which frees the
                                              // server thread; the missing 904 bytes are not sent
                                              // even after the wait.
                                              return false;
                                          });
        });
        // A chunked body carries no Content-Length, which is how the listener comes to report a
        // null contentLength.
        routes.Get("/unannounced", [this](const httplib::Request& request, httplib::Response& response) {
            remember(request);
            response.set_chunked_content_provider("application/octet-stream",
                                                  [this](size_t offset, httplib::DataSink& sink) {
                                                      if (offset >= archive.size()) {
                                                          // The provider is called once more after the archive
                                                          // has gone out, now with offset 5000. Without done()
                                                          // the closing chunk would be missing and the client
                                                          // could not tell that the body is complete.
                                                          sink.done();
                                                          return true;
                                                      }
                                                      return sink.write(archive.data(), archive.size());
                                                  });
        });
        routes.Get("/empty",
                   [](const httplib::Request&, httplib::Response& response) { response.status = 200; });
        routes.Get("/missing",
                   [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
        // 599 has no registered reason phrase, so the error text must fall back to its
        // placeholder.
        routes.Get("/odd",
                   [](const httplib::Request&, httplib::Response& response) { response.status = 599; });
        // The routes are in place before the server accepts a connection. A fatal failure here
        // makes GoogleTest skip the test body.
        ASSERT_TRUE(server.start());
    }

    template <typename Condition>
    static void wait_until(Condition condition, std::chrono::seconds limit) {
        // The steady clock keeps the limit right when the system time is changed. The caller isn't
        // told whether the condition held or the time ran out; both handlers simply carry on.
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!condition() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
    }

    void remember(const httplib::Request& request) {
        // Runs on a server thread, and requests may be served by different ones.
        std::lock_guard lock(mutex);
        seen.push_back(request.headers);
    }

    // The signature covers the whole archive whatever the path serves, so a route that sends
    // anything else, such as "/empty", must fail verification. Signature and public key are each
    // the minisign text wrapped in base64 once more. `legacy` is passed on to the signer to choose
    // the signature's form.
    AvailableUpdate update_for(const std::string& path, bool legacy = false) {
        AvailableUpdate update;
        update.download_url = server.url(path);
        std::vector<std::uint8_t> bytes(archive.begin(), archive.end());
        update.signature = base64::encode(minisign::sign(bytes, keys, "timestamp:1", legacy));
        update.config.pubkey = base64::encode(minisign::public_key_text(keys));
        update.config.dangerous_insecure_transport_protocol = true; // a plain http server
        // Stands for the headers used by the update check; a download sends it unless the call
        // brings its own list.
        update.headers = {{"X-Check", "kept"}};
        return update;
    }

    struct Outcome {
        Result<std::vector<std::uint8_t>> bytes;
        std::vector<std::string> events;
    };
    // No header list and an empty one differ: without a list the update's own headers are sent,
    // while an empty list replaces them with nothing. Without a timeout the call sets no limit of
    // its own.
    Outcome download(const AvailableUpdate& update, std::optional<std::vector<http::Header>> headers = {},
                     std::optional<std::chrono::milliseconds> timeout = {}) {
        std::vector<std::string> events;
        auto bytes = download_and_verify(update, headers, timeout, [&](const std::string& event) {
            events.push_back(event);
            // This releases the second piece of "/pieces", whose handler waits for it; without it
            // each such download would sit out the 30 s limit.
            if (event.find("\"Progress\"") != std::string::npos)
                progressed = true;
        });
        return {std::move(bytes), std::move(events)};
    }
};

TEST_F(DownloadFixture, progress_follows_the_pieces_and_the_verified_bytes_come_back) {
    // Both signature forms must verify over the same bytes and give the same messages.
    for (bool legacy : {false, true}) {
        auto [bytes, events] = download(update_for("/pieces", legacy));
        ASSERT_TRUE(bytes) << bytes.error().message;
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), archive);
        EXPECT_EQ(events, (std::vector<std::string>{R"({"event":"Started","data":{"contentLength":5000}})",
                                                    R"({"event":"Progress","data":{"chunkLength":4096}})",
                                                    R"({"event":"Progress","data":{"chunkLength":904}})",
                                                    R"({"event":"Finished"})"}));
    }
    // Just the first and last messages are checked: how a chunked body is split into Progress
    // messages depends on how the bytes arrive.
    auto [bytes, events] = download(update_for("/unannounced"));
    ASSERT_TRUE(bytes) << bytes.error().message;
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), R"({"event":"Started","data":{"contentLength":null}})");
    EXPECT_EQ(events.back(), R"({"event":"Finished"})");
}

TEST_F(DownloadFixture, failures_name_the_status_or_the_verification) {
    struct Case {
        std::string path;
        std::string error;
        std::vector<std::string> events;
    };
    // A failing status ends the download before any message. An empty 200 reply does finish, but
    // without Started, since no piece came; the signature of 5000 bytes then fails against zero
    // bytes.
    const Case cases[] = {
        {"/missing", "`Download request failed with status: 404 Not Found`", {}},
        {"/odd", "`Download request failed with status: 599 <unknown status code>`", {}},
        {"/empty", minisign::kVerificationFailed, {R"({"event":"Finished"})"}},
    };
    for (const auto& c : cases) {
        auto [bytes, events] = download(update_for(c.path));
        ASSERT_FALSE(bytes) << c.path;
        EXPECT_EQ(bytes.error().message, c.error) << c.path;
        EXPECT_EQ(events, c.events) << c.path;
    }
    auto update = update_for("/pieces");
    // The archive is still signed with the fixture's keys while the configuration names a freshly
    // made one, so the key mismatch is reported, not a bad signature.
    update.config.pubkey = base64::encode(minisign::public_key_text(minisign::generate_key_pair().value()));
    auto [bytes, events] = download(update);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().message, minisign::kWrongKey);
    EXPECT_EQ(events.back(), R"({"event":"Finished"})") << "verification comes after the whole archive";
}

TEST_F(DownloadFixture, headers_of_the_call_replace_the_checks_and_the_accept_default_yields) {
    auto update = update_for("/pieces");
    // Three downloads in a fixed order, no list, an empty list, a full list, fill `seen` at
    // indexes 0, 1 and 2.
    ASSERT_TRUE(download(update).bytes);
    ASSERT_TRUE(download(update, std::vector<http::Header>{}).bytes);
    ASSERT_TRUE(
        download(update,
                 std::vector<http::Header>{{"Accept", "application/x-gzip"}, {"X-Two", "1"}, {"X-Two", "2"}})
            .bytes);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].find("X-Check")->second, "kept");
    EXPECT_EQ(seen[0].find("Accept")->second, "application/octet-stream");
    EXPECT_EQ(seen[1].count("X-Check"), 0u);
    EXPECT_EQ(seen[2].find("Accept")->second, "application/x-gzip");
    // One Accept header means the default gave way to the caller's value and was not sent beside
    // it; the two X-Two values, by contrast, must both survive.
    EXPECT_EQ(seen[2].count("Accept"), 1u);
    EXPECT_EQ(seen[2].count("X-Two"), 2u);
}

TEST_F(DownloadFixture, a_time_limit_ends_a_stalled_download_without_finishing) {
    // Seconds: long enough for the head and the first piece on a loaded machine or in a
    // sanitizer build; the server holds the rest back far longer.
    auto [bytes, events] = download(update_for("/stalls"), std::nullopt, std::chrono::seconds(2));
    ASSERT_FALSE(bytes);
    // Leaving off the first letter matches both "Timeout" and "timeout".
    EXPECT_NE(bytes.error().message.find("imeout"), std::string::npos) << bytes.error().message;
    ASSERT_FALSE(events.empty());
    EXPECT_NE(events.back(), R"({"event":"Finished"})");
}

TEST(AnnouncedLength, only_a_plain_decimal_number_counts) {
    struct Case {
        std::string value;
        std::optional<std::uint64_t> length;
    };
    // 18446744073709551615 is the largest 64-bit value; one more must give no length instead of
    // wrapping to 0. An empty value is likewise no length, not 0. The last case holds bytes past
    // ASCII, which are negative where char is signed.
    const Case cases[] = {{"5000", 5000},
                          {"18446744073709551615", UINT64_MAX},
                          {"18446744073709551616", std::nullopt},
                          {"-1", std::nullopt},
                          {"12a", std::nullopt},
                          {"", std::nullopt},
                          {"\xC3\xA9", std::nullopt}};
    for (const auto& c : cases) {
        http::ResponseHead head;
        head.headers = {{"Content-Length", c.value}};
        EXPECT_EQ(announced_length(head), c.length) << c.value;
    }
}

} // namespace
} // namespace orvane::update

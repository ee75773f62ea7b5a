// Downloads that go wrong on the wire: a connection closed in the middle of the body, and a
// server that stops answering until the request's time limit ends it. Neither may look
// finished to the listener nor hand any bytes on.

#include "../../common/faulty_server.h"

#include "support/base64.h"
#include "update/download.h"
#include "update/minisign_sign.h"

#include <gtest/gtest.h>

namespace orvane::update {
namespace {

using testing::FaultyServer;
using After = FaultyServer::After;

constexpr const char* kFinished = R"({"event":"Finished"})";

TEST(DownloadFaults, a_cut_or_stalled_transfer_fails_without_finishing_and_hands_nothing_on) {
    const std::string body(4000, 'x');
    const std::string half = body.substr(0, 1500);
    struct Case {
        std::string name;
        std::string reply;
        After after;
        std::string error; // a part of the text
        bool started;      // whether some of the body came before the fault
    };
    const Case cases[] = {
        {"closed mid-body", FaultyServer::head(body.size()) + half, After::Close,
         "Transferred a partial file", true},
        {"closed mid-chunk", FaultyServer::chunked_head() + "fa0\r\n" + half, After::Close,
         "Transferred a partial file", true},
        {"closed after the head", FaultyServer::head(body.size()), After::Close, "Transferred a partial file",
         false},
        {"stalled mid-body", FaultyServer::head(body.size()) + half, After::Stall, "Timeout was reached",
         true},
        {"stalled before the head", "", After::Stall, "Timeout was reached", false},
    };
    auto keys = minisign::generate_key_pair().value();
    for (const auto& c : cases) {
        FaultyServer server(c.reply, c.after);
        ASSERT_NE(server.port(), 0);
        AvailableUpdate update;
        update.download_url = server.url("/Orvane.app.tar.gz");
        std::vector<std::uint8_t> bytes(body.begin(), body.end());
        update.signature = base64::encode(minisign::sign(bytes, keys, "timestamp:1"));
        update.config.pubkey = base64::encode(minisign::public_key_text(keys));
        update.config.dangerous_insecure_transport_protocol = true; // a plain http server

        std::vector<std::string> events;
        // The limit is the only thing that ends a stall: seconds, so that a loaded machine
        // still gets the head and the first piece in. A cut transfer fails at once; its
        // limit is far beyond that, so the cut is never taken for a time-out.
        const auto limit = c.after == After::Stall ? std::chrono::seconds(2) : std::chrono::seconds(60);
        auto result = download_and_verify(update, std::nullopt, limit,
                                          [&](const std::string& event) { events.push_back(event); });
        ASSERT_FALSE(result) << c.name;
        EXPECT_NE(result.error().message.find(c.error), std::string::npos)
            << c.name << ": " << result.error().message;
        EXPECT_EQ(std::count(events.begin(), events.end(), kFinished), 0) << c.name;
        EXPECT_EQ(!events.empty(), c.started) << c.name << ": " << ::testing::PrintToString(events);
    }
}

} // namespace
} // namespace orvane::update

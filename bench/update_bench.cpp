// The updater's two heavy steps next to the standard tools, in the same run on the same
// data: verifying a 200 MB archive (our verifier, both signature forms, against
// `minisign -V`), and downloading it from a loopback server (our download, its progress
// messages going over a page channel to a web view as the `download` command sends them,
// against `curl -o /dev/null`). A second download figure drops the messages, so that what
// they cost per piece shows. One warm-up round (loading libcurl and the like), then
// medians of interleaved rounds; prints one table.
//
// Exits non-zero when a round fails or is wrong (bytes, progress messages, a tool's exit
// status or size), when a tool to compare with is missing, or when our download is slower
// than 0.9 of curl's.
//
// Usage: update_bench [megabytes, default 200] [rounds, default 7]
//
// Before each download, untimed, memory for two archives is touched and freed
// (warm_memory.h): our download keeps its bytes in memory and curl's does not, so on a
// virtual machine a round that got never-touched memory timed the hypervisor (a 200 MB
// download 0.45 s instead of 0.05 s).

#include "../tests/common/local_servers.h"
#include "sink_webview.h"
#include "unit/app/test_app.h"

#include "ipc/channel.h"
#include "manager/window_manager.h"
#include "plugins/updater/download_commands.h"
#include "support/base64.h"
#include "update/download.h"
#include "update/minisign.h"
#include "update/minisign_sign.h"

#include "bench_stats.h"
#include "warm_memory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orvane;
using orvane::bench::Problems;
using orvane::bench::Rounds;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kFetchGoal = 0.9; // of curl's speed, at least
constexpr const char* kSink = "sink";

// What reached the page over one download's channel, in order.
struct Tally {
    size_t started = 0, progress = 0, finished = 0, ends = 0;
    std::uint64_t bytes = 0;
    std::string announced;
    bool in_order = true;

    void look(const std::string& script) {
        const auto at = [&](const char* text) { return script.find(text) != std::string::npos; };
        if (at(R"("event":"Started")")) {
            in_order = in_order && started == 0 && progress == 0 && finished == 0;
            ++started;
            const char* key = R"("contentLength":)";
            const size_t from = script.find(key) + std::strlen(key);
            announced = script.substr(from, script.find('}', from) - from);
        } else if (auto piece = script.find(R"("chunkLength":)"); piece != std::string::npos) {
            in_order = in_order && started == 1 && finished == 0;
            ++progress;
            bytes += std::strtoull(script.c_str() + piece + 14, nullptr, 10);
        } else if (at(R"("event":"Finished")")) {
            in_order = in_order && finished == 0;
            ++finished;
        } else {
            in_order = in_order && finished == 1; // the end marker
            ++ends;
        }
    }
};

struct Bench {
    Problems problems{"update_bench"};
    std::vector<std::uint8_t> archive;
    testing::TestShell shell{testing::context_with_windows({})};
    bench::SinkWebView* sink = nullptr;
    Tally tally;
    update::AvailableUpdate release;
    size_t pieces = 0; // of the last download whose messages were dropped
    // Of the downloads to the page: their messages, and the transfer thread's time sending them.
    size_t messages = 0;
    Clock::duration sending{};
    double page_seconds = 0;

    Bench() {
        auto record = std::make_unique<WebviewRecord>();
        record->label = kSink;
        record->window_label = kSink;
        auto view = std::make_unique<bench::SinkWebView>();
        sink = view.get();
        sink->on_script([this](const std::string& script) { tally.look(script); });
        record->native = std::move(view);
        webview_table(shell.handle()).insert(std::move(record));
        release.config.dangerous_insecure_transport_protocol = true; // a plain http server
    }

    // One download, its messages over a fresh channel to the sink (`to_page`) or dropped;
    // the seconds until the download returned, none when it failed or was wrong.
    std::optional<double> fetch(bool to_page, const char* label) {
        tally = {};
        pieces = 0;
        std::optional<Result<std::vector<std::uint8_t>>> got;
        double taken = 0;
        {
            auto channel = std::make_unique<ipc::PageChannel>(WebviewRef{shell.handle(), kSink, kSink}, 1,
                                                              std::make_shared<ipc::ChannelDataIpcQueue>());
            update::TransferListener listener = [this](std::string) { ++pieces; };
            auto to_channel = plugins::updater::channel_listener(*channel);
            // Times what each message costs the transfer thread (two clock reads a message).
            if (to_page)
                listener = [this, &to_channel](std::string message) {
                    const auto start = Clock::now();
                    to_channel(std::move(message));
                    sending += Clock::now() - start;
                    ++messages;
                };
            std::atomic<bool> done{false};
            const auto start = Clock::now();
            // On a transfer thread, as the command runs it; the main thread meanwhile runs
            // the loop that evaluates the channel's scripts.
            std::thread transfer([&] {
                got = update::download_archive(release, std::nullopt, std::nullopt, listener);
                taken = std::chrono::duration<double>(Clock::now() - start).count();
                // Let go here, as the command does: the end marker queues behind the messages.
                channel.reset();
                done = true;
                shell.platform.post([] {});
            });
            shell.platform.run_until([&] { return done.load(); }, std::chrono::minutes(2));
            transfer.join();
        }
        shell.platform.drain();
        if (to_page)
            page_seconds += taken;
        if (!got->has_value()) {
            problems.add("%s: %s", label, got->error().message.c_str());
            return std::nullopt;
        }
        const auto& bytes = **got;
        if (bytes.size() != archive.size() || std::memcmp(bytes.data(), archive.data(), bytes.size()) != 0) {
            problems.add("%s: %zu bytes came back, not the %zu of the archive", label, bytes.size(),
                         archive.size());
            return std::nullopt;
        }
        if (to_page && !(tally.in_order && tally.started == 1 && tally.finished == 1 && tally.ends == 1 &&
                         tally.progress > 0 && tally.bytes == archive.size() &&
                         tally.announced == std::to_string(archive.size()))) {
            problems.add(
                "%s: the page saw %zu Started (length %s), %zu Progress of %llu bytes, %zu Finished, "
                "%zu end markers%s",
                label, tally.started, tally.announced.c_str(), tally.progress,
                static_cast<unsigned long long>(tally.bytes), tally.finished, tally.ends,
                tally.in_order ? "" : ", out of order");
            return std::nullopt;
        }
        return taken;
    }
};

// `curl -o /dev/null` of `url`; none unless it answered status 200 with `size` bytes.
std::optional<double> curl_fetch(Problems& problems, const std::string& url, size_t size) {
    const std::string command = "curl -s -o /dev/null -w '%{http_code} %{size_download}' '" + url + "'";
    const auto start = Clock::now();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        problems.add("curl could not be started");
        return std::nullopt;
    }
    char out[128] = {};
    const size_t read = std::fread(out, 1, sizeof out - 1, pipe);
    const int status = ::pclose(pipe);
    const double taken = std::chrono::duration<double>(Clock::now() - start).count();
    const std::string expected = "200 " + std::to_string(size);
    if (status != 0 || std::string(out, read) != expected) {
        problems.add("curl: exit status %d, wrote \"%s\" instead of \"%s\"", status, out, expected.c_str());
        return std::nullopt;
    }
    return taken;
}

} // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 200;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 7;
    Bench b;
    Problems& problems = b.problems;
    if (megabytes < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: update_bench [megabytes >= 1] [rounds >= 1]\n");
        return 2;
    }
    char tmpl[] = "/tmp/orvane-update-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);

    auto& archive = b.archive;
    archive.resize(megabytes << 20);
    for (size_t i = 0; i < archive.size(); ++i)
        archive[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    std::ofstream(dir / "archive.tar.gz", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));

    auto keys = minisign::generate_key_pair().value();
    const std::string pub = minisign::public_key_text(keys);
    std::ofstream(dir / "key.pub") << pub;
    const std::string prehashed = minisign::sign(archive, keys, "bench", false);
    const std::string legacy = minisign::sign(archive, keys, "bench", true);
    std::ofstream(dir / "archive.tar.gz.minisig") << prehashed;
    const std::string pub_b64 = base64::encode(pub);
    const std::string prehashed_b64 = base64::encode(prehashed);
    const std::string legacy_b64 = base64::encode(legacy);

    // Served straight from the archive's memory: a copy per request would add the same
    // time to both clients and flatter the slower one.
    testing::LocalServer server;
    server.routes().Get("/archive", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(archive.size(), "application/octet-stream",
                                      [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                          return sink.write(reinterpret_cast<const char*>(archive.data()) +
                                                                offset,
                                                            std::min<size_t>(length, 4 << 20));
                                      });
    });
    if (!server.start()) {
        problems.add("the loopback server did not start");
        return problems.exit_code();
    }
    const std::string url = server.url("/archive");
    b.release.download_url = url;

    const bool have_minisign = bench::tool_exists("minisign");
    const bool have_curl = bench::tool_exists("curl");
    if (!have_minisign)
        problems.add("minisign is not installed: the verification has nothing to be compared with");
    if (!have_curl)
        problems.add("curl is not installed: the download has nothing to be compared with");

    Rounds ours_ed{"verify ours (ED)"}, ours_ed_legacy{"verify ours (Ed)"}, tool_verify{"minisign -V"};
    Rounds ours_page{"fetch ours, to the page"}, ours_dropped{"fetch ours, messages dropped"},
        tool_get{"curl -o /dev/null"};
    const std::string minisign_command = "minisign -Vm '" + (dir / "archive.tar.gz").string() + "' -p '" +
                                         (dir / "key.pub").string() + "' >/dev/null";
    size_t pieces = 0;
    // Round 0 warms up and is not kept.
    for (int round = 0; round <= rounds; ++round) {
        const bool kept = round > 0;
        Rounds scratch{"warm-up"};
        auto into = [&](Rounds& r) -> Rounds& {
            scratch.name = r.name + " (warm-up)";
            return kept ? r : scratch;
        };
        into(ours_ed).time(
            problems, [&] { return minisign::verify_release(archive, prehashed_b64, pub_b64).has_value(); });
        into(ours_ed_legacy).time(problems, [&] {
            return minisign::verify_release(archive, legacy_b64, pub_b64).has_value();
        });
        if (have_minisign)
            into(tool_verify).time(problems, [&] { return std::system(minisign_command.c_str()) == 0; });
        // Alternate which client goes first, so neither always follows the other.
        auto ours = [&] {
            auto page = [&] {
                bench::warm_memory(2 * archive.size());
                into(ours_page).record(problems, b.fetch(true, "fetch ours, to the page"));
            };
            auto dropped = [&] {
                bench::warm_memory(2 * archive.size());
                into(ours_dropped).record(problems, b.fetch(false, "fetch ours, messages dropped"));
                pieces = b.pieces;
            };
            // The second download gets the memory the first just gave back: alternate them too.
            if (round % 4 < 2) {
                page();
                dropped();
            } else {
                dropped();
                page();
            }
        };
        auto curl = [&] {
            bench::warm_memory(2 * archive.size());
            if (have_curl)
                into(tool_get).record(problems, curl_fetch(problems, url, archive.size()));
        };
        if (round % 2) {
            ours();
            curl();
        } else {
            curl();
            ours();
        }
    }

    const double mb = static_cast<double>(megabytes);
    auto line = [&](const char* label, const Rounds& r,
                    const std::string& extra = {}) -> std::optional<double> {
        auto figure = r.figure(problems);
        if (figure)
            std::printf("  %-32s %8.1f   %-26s  [%s]\n", label, mb / *figure, extra.c_str(),
                        r.each().c_str());
        return figure;
    };
    // A tool's figure for the ratio, before its line notes a missing one.
    auto peek = [](const Rounds& r) -> std::optional<double> {
        if (r.values.empty())
            return std::nullopt;
        return bench::median(r.values);
    };
    auto ratio = [](std::optional<double> tool, std::optional<double> ours) {
        return tool && ours ? *tool / *ours : 0.0;
    };
    std::printf("%zu MB archive, median of %d rounds after a warm-up (MB/s, higher is better; "
                "[each round in s])\n",
                megabytes, rounds);
    const auto ed = line("verify  ours, prehashed (ED)", ours_ed);
    line("verify  ours, legacy (Ed)", ours_ed_legacy);
    if (have_minisign) {
        char extra[64];
        std::snprintf(extra, sizeof extra, "ours / minisign = %.2f", ratio(peek(tool_verify), ed));
        line("verify  minisign -V (ED)", tool_verify, extra);
    }
    const auto page = line("fetch   ours, to the page", ours_page);
    const auto dropped = line("fetch   ours, messages dropped", ours_dropped);
    if (have_curl) {
        const double r = ratio(peek(tool_get), page);
        char extra[64];
        std::snprintf(extra, sizeof extra, "ours / curl = %.2f (goal %.2f)", r, kFetchGoal);
        const auto tool = line("fetch   curl -o /dev/null", tool_get, extra);
        if (tool && page && r < kFetchGoal)
            problems.add("the download runs at %.2f of curl's speed, below the goal of %.2f", r, kFetchGoal);
    }
    if (page && dropped && pieces > 0 && b.messages > 0) {
        const double sending = std::chrono::duration<double>(b.sending).count();
        std::printf(
            "  %zu pieces of %.1f KiB on average; sending a message to the page takes the transfer thread "
            "%.2f us (%.1f%% of its download)\n",
            pieces, static_cast<double>(archive.size()) / static_cast<double>(pieces) / 1024,
            sending / static_cast<double>(b.messages) * 1e6, 100 * sending / b.page_seconds);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return problems.exit_code();
}

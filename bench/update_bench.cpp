// The updater's two heavy steps next to the standard tools, in the same run on the same
// data: verifying a 200 MB archive (our verifier, both signature forms, against
// `minisign -V`), and downloading it from a loopback server (our client against
// `curl -o /dev/null`). Medians of several interleaved rounds; prints one table.

#include "../tests/common/local_servers.h"

#include "support/base64.h"
#include "update/download.h"
#include "update/http_client.h"
#include "update/minisign.h"
#include "update/minisign_sign.h"
#include "update/platform_values.h"

#include "bench_stats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using orvane::bench::median;
using orvane::bench::seconds;

namespace fs = std::filesystem;

// Asks the shell: `command -v` exits with 0 only when it finds the name, and std::system hands
// that status back. The name goes into the command line unquoted, so pass plain literals, as the
// two calls in main do.
bool tool_exists(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 200;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
    char tmpl[] = "/tmp/orvane-update-bench-XXXXXX";
    // mkdtemp overwrites the X's in place, which is why the template is a writable array and not a
    // pointer to a literal.
    fs::path dir = ::mkdtemp(tmpl);

    // A megabyte here is 2^20 bytes, so the default 200 gives 209,715,200 bytes. The fill depends
    // on the index alone (byte 0 is 0, byte 1 is 187), so runs of the same size work on the same
    // data.
    std::vector<std::uint8_t> archive(megabytes << 20);
    for (size_t i = 0; i < archive.size(); ++i)
        archive[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    // The stream is a temporary that closes at the end of the statement, so the whole file is on
    // disk before minisign opens it.
    std::ofstream(dir / "archive.tar.gz", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));

    auto keys = orvane::minisign::generate_key_pair().value();
    const std::string pub = orvane::minisign::public_key_text(keys);
    std::ofstream(dir / "key.pub") << pub;
    const std::string prehashed = orvane::minisign::sign(archive, keys, "bench", false);
    const std::string legacy = orvane::minisign::sign(archive, keys, "bench", true);
    // Only the prehashed signature is written out, under the name minisign looks for beside the
    // archive. The tool is therefore compared with our prehashed form, not the legacy one.
    std::ofstream(dir / "archive.tar.gz.minisig") << prehashed;
    const std::string pub_b64 = orvane::base64::encode(pub);

    orvane::testing::LocalServer server;
    // The handler refers to `archive` without owning it. `archive` is declared before the server
    // and so outlives it.
    server.routes().Get("/archive", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(reinterpret_cast<const char*>(archive.data()), archive.size(),
                             "application/octet-stream");
    });
    if (!server.start()) {
        std::fprintf(stderr, "update_bench: the loopback server did not start\n");
        return 1;
    }
    const std::string url = server.url("/archive");

    std::vector<double> ours_ed, ours_ed_legacy, tool_verify, ours_get, tool_get;
    // Looked up once, outside the timed work. A missing tool leaves its vector empty, and the same
    // flag later skips its table row, so no median is taken of nothing.
    const bool have_minisign = tool_exists("minisign");
    const bool have_curl = tool_exists("curl");
    for (int round = 0; round < rounds; ++round) {
        ours_ed.push_back(seconds([&] {
            return orvane::minisign::verify_release(archive, orvane::base64::encode(prehashed), pub_b64)
                .has_value();
        }));
        ours_ed_legacy.push_back(seconds([&] {
            return orvane::minisign::verify_release(archive, orvane::base64::encode(legacy), pub_b64)
                .has_value();
        }));
        if (have_minisign)
            tool_verify.push_back(seconds([&] {
                // This time includes starting a shell and the tool and reading the archive from
                // disk, while our verifier gets bytes already in memory.
                return std::system(("minisign -Vm '" + (dir / "archive.tar.gz").string() + "' -p '" +
                                    (dir / "key.pub").string() + "' >/dev/null")
                                       .c_str()) == 0;
            }));
        ours_get.push_back(seconds([&] {
            std::vector<std::uint8_t> body;
            orvane::http::ClientSettings settings;
            settings.user_agent = orvane::update::kUserAgent;
            orvane::http::Handlers handlers;
            // Reserving the announced length up front spares the body repeated regrowth while
            // pieces arrive. Without a length it simply grows.
            handlers.on_head = [&](const orvane::http::ResponseHead& head) {
                if (auto length = orvane::update::announced_length(head))
                    body.reserve(*length);
                return true;
            };
            handlers.on_piece = [&](std::string_view piece) {
                body.insert(body.end(), piece.begin(), piece.end());
            };
            // True only for a complete body, so a short download does not pass for a fetch.
            return orvane::http::get(url, {}, settings, handlers).has_value() &&
                   body.size() == archive.size();
        }));
        if (have_curl)
            tool_get.push_back(
                seconds([&] { return std::system(("curl -s -o /dev/null '" + url + "'").c_str()) == 0; }));
    }

    // Turns seconds into throughput: 200 MB in 0.5 s prints 400.0. A zero time prints 0.0 instead
    // of dividing by it.
    auto rate = [&](double s) { return s > 0 ? static_cast<double>(megabytes) / s : 0.0; };
    std::printf("%zu MB archive, median of %d rounds (MB/s; higher is better)\n", megabytes, rounds);
    std::printf("  verify  ours, prehashed (ED)   %8.1f\n", rate(median(ours_ed)));
    std::printf("  verify  ours, legacy (Ed)      %8.1f\n", rate(median(ours_ed_legacy)));
    // The ratio divides the tool's time by ours, so above 1 means ours is faster: 0.6 s against
    // 0.3 s prints 2.00.
    if (have_minisign)
        std::printf("  verify  minisign -V (ED)       %8.1f   ours / minisign = %.2f\n",
                    rate(median(tool_verify)), median(tool_verify) / median(ours_ed));
    std::printf("  fetch   ours                   %8.1f\n", rate(median(ours_get)));
    if (have_curl)
        std::printf("  fetch   curl -o /dev/null      %8.1f   ours / curl = %.2f\n", rate(median(tool_get)),
                    median(tool_get) / median(ours_get));
    // With an error code, remove_all reports a failed cleanup without throwing, and the exit
    // status stays 0.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}

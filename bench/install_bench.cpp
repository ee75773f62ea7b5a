// Installing a release next to the standard tool, in the same run on the same archive: our
// installation of a 100 MB bundle (unpack, move aside, move into place, touch, clean up)
// against `tar xzf` of that archive into an empty directory. The bundle holds many small
// files and a few large ones, half of the bytes compressible. One warm-up round (loading
// libarchive, replacing the empty bundle the first install meets), then medians of several
// interleaved rounds; prints one table. Every round's result is compared with the source
// bundle (files, sizes, the symbolic link); a failed or wrong round, or a missing `tar`,
// makes the program exit non-zero.
//
// Usage: install_bench [megabytes, default 100] [rounds, default 3]

#include "update/bundle_archive.h"
#include "update/install.h"

#include "bench_stats.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using orvane::bench::Problems;
using orvane::bench::Rounds;

namespace fs = std::filesystem;

void write_file(const fs::path& path, size_t size, std::uint32_t seed) {
    fs::create_directories(path.parent_path());
    std::string bytes(size, '\0');
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
    for (size_t i = 0; i < size; ++i) {
        // Every other 4 KiB page text-like (compressible), the rest noise (xorshift).
        if ((i / 4096) % 2) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            bytes[i] = static_cast<char>(state);
        } else {
            bytes[i] = static_cast<char>('a' + (i * 7 + seed) % 23);
        }
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// About `megabytes` MB: 2000 files of 16 KiB, the rest in four large files.
void make_bundle(const fs::path& bundle, size_t megabytes) {
    auto contents = bundle / "Contents";
    write_file(contents / "Info.plist", 512, 1);
    write_file(contents / "MacOS" / "App", 8 << 20, 2);
    fs::permissions(contents / "MacOS" / "App", fs::perms(0755));
    size_t small = 2000, small_size = 16 << 10;
    for (size_t i = 0; i < small; ++i)
        write_file(contents / "Resources" / ("dir" + std::to_string(i % 40)) / ("f" + std::to_string(i)),
                   small_size, static_cast<std::uint32_t>(i));
    size_t rest = (megabytes << 20) - (8 << 20) - small * small_size;
    for (int i = 0; i < 4; ++i)
        write_file(contents / "Frameworks" / ("Lib" + std::to_string(i)), rest / 4, 100u + i);
    fs::create_symlink("Lib0", contents / "Frameworks" / "Current");
}

// Every entry under `root`: its relative path, then its size (regular files), "->" and the
// target (links) or "/" (directories); sorted, so that two trees compare as text.
std::string tree_of(const fs::path& root) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const auto& entry = *it;
        std::string line = fs::relative(entry.path(), root).string();
        if (entry.is_symlink())
            line += " -> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            line += "/";
        else
            line += " " + std::to_string(entry.file_size());
        lines.push_back(std::move(line));
    }
    if (ec)
        return "cannot be read: " + ec.message();
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 100;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
    if (megabytes < 50 || rounds < 1) {
        std::fprintf(stderr, "usage: install_bench [megabytes >= 50] [rounds >= 1]\n");
        return 2;
    }
    Problems problems("install_bench");
    char tmpl[] = "/tmp/orvane-install-bench-XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    fs::create_directories(dir / "tmp");

    const auto source = dir / "source" / "Orvane.app";
    make_bundle(source, megabytes);
    const std::string expected = tree_of(source);
    auto archive = orvane::update::pack_bundle(source, "Orvane.app");
    if (!archive) {
        problems.add("%s", archive.error().message.c_str());
        return problems.exit_code();
    }
    auto archive_path = dir / "Orvane.app.tar.gz";
    std::ofstream(archive_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive->data()), static_cast<std::streamsize>(archive->size()));
    auto installed = dir / "Applications" / "Orvane.app";
    fs::create_directories(installed / "Contents" / "MacOS");

    const bool have_tar = orvane::bench::tool_exists("tar");
    if (!have_tar)
        problems.add("tar is not installed: the installation has nothing to be compared with");

    Rounds ours{"install ours"}, tar{"tar xzf"};
    orvane::update::InstallEnvironment environment;
    // Round 0 warms up and is not kept.
    for (int round = 0; round <= rounds; ++round) {
        Rounds scratch{"warm-up"};
        auto into = [&](Rounds& r) -> Rounds& {
            scratch.name = r.name + " (warm-up)";
            return round > 0 ? r : scratch;
        };
        ::sync();
        const bool done = into(ours).time(problems, [&] {
            auto done = orvane::update::install_release(*archive, installed, environment);
            if (!done)
                problems.add("install: %s", done.error().message.c_str());
            return done.has_value();
        });
        // Compared outside the timing; a wrong round's time is not kept.
        if (done && tree_of(installed) != expected) {
            problems.add("round %d: the installed bundle differs from the source", round);
            if (round > 0)
                ours.values.pop_back();
        }
        if (!have_tar)
            continue;
        auto target = dir / ("tar-" + std::to_string(round));
        fs::create_directories(target);
        ::sync();
        const bool unpacked = into(tar).time(problems, [&] {
            return std::system(
                       ("tar xzf '" + archive_path.string() + "' -C '" + target.string() + "'").c_str()) == 0;
        });
        if (unpacked && tree_of(target / "Orvane.app") != expected) {
            problems.add("round %d: tar unpacked something else than the source bundle", round);
            if (round > 0)
                tar.values.pop_back();
        }
        fs::remove_all(target);
    }
    std::printf(
        "%zu MB bundle (%.1f MB archive), median of %d rounds after a warm-up (seconds; lower is better; "
        "[each round])\n",
        megabytes, static_cast<double>(archive->size()) / (1 << 20), rounds);
    const auto mine = ours.figure(problems);
    if (mine)
        std::printf("  install  ours            %8.3f   %-18s [%s]\n", *mine, "", ours.each().c_str());
    if (have_tar) {
        if (const auto theirs = tar.figure(problems)) {
            char ratio[32] = "";
            if (mine)
                std::snprintf(ratio, sizeof ratio, "ours / tar = %.2f", *mine / *theirs);
            std::printf("  unpack   tar xzf         %8.3f   %-18s [%s]\n", *theirs, ratio,
                        tar.each().c_str());
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return problems.exit_code();
}

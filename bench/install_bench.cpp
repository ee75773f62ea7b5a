// Installing a release next to the standard tool, in the same run on the same archive: our
// installation of a 100 MB bundle (unpack, move aside, move into place, touch, clean up)
// against `tar xzf` of that archive into an empty directory. The bundle holds many small
// files and a few large ones, half of the bytes compressible. Medians of several
// interleaved rounds; prints one table.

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

using orvane::bench::median;
using orvane::bench::seconds;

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

} // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 100;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
    char tmpl[] = "/tmp/orvane-install-bench-XXXXXX";
    fs::path dir = ::mkdtemp(tmpl);
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    fs::create_directories(dir / "tmp");

    make_bundle(dir / "source" / "Orvane.app", megabytes);
    auto archive = orvane::update::pack_bundle(dir / "source" / "Orvane.app", "Orvane.app");
    if (!archive) {
        std::fprintf(stderr, "install_bench: %s\n", archive.error().message.c_str());
        return 1;
    }
    auto archive_path = dir / "Orvane.app.tar.gz";
    std::ofstream(archive_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive->data()), static_cast<std::streamsize>(archive->size()));
    auto installed = dir / "Applications" / "Orvane.app";
    fs::create_directories(installed / "Contents" / "MacOS");

    std::vector<double> ours, tar;
    orvane::update::InstallEnvironment environment;
    for (int round = 0; round < rounds; ++round) {
        ::sync();
        ours.push_back(seconds([&] {
            auto done = orvane::update::install_release(*archive, installed, environment);
            if (!done)
                std::fprintf(stderr, "install_bench: %s\n", done.error().message.c_str());
            return done.has_value();
        }));
        auto target = dir / ("tar-" + std::to_string(round));
        fs::create_directories(target);
        ::sync();
        tar.push_back(seconds([&] {
            return std::system(
                       ("tar xzf '" + archive_path.string() + "' -C '" + target.string() + "'").c_str()) == 0;
        }));
        fs::remove_all(target);
    }
    std::printf("%zu MB bundle (%.1f MB archive), median of %d rounds (seconds; lower is better)\n",
                megabytes, static_cast<double>(archive->size()) / (1 << 20), rounds);
    std::printf("  install  ours            %8.3f\n", median(ours));
    std::printf("  unpack   tar xzf         %8.3f   ours / tar = %.2f\n", median(tar),
                median(ours) / median(tar));
    fs::remove_all(dir);
    return 0;
}

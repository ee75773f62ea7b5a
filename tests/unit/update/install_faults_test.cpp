// Installing on real file systems and when they fail underneath: a temporary directory on
// another file system than the bundle, with the bundle's directory writable or not, is no
// obstacle; an archive cut in the middle of an entry, a full disk where the installation
// unpacks, and a bundle or install directory that may not be changed fail and leave the
// installed bundle as it was and no temporary directory behind.

#include "../../common/archive_maker.h"
#include "../../common/fault_mounts.h"
#include "../../common/install_sandbox.h"

#include "support/script_quoting.h"
#include "update/install.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <zlib.h>

namespace orvane::testing {
namespace {

using update::install_release;
using update::InstallEnvironment;

// Bytes no compressor can shrink, the same on every run.
std::string noise(size_t length) {
    std::string out(length, '\0');
    std::uint32_t state = 2463534242u;
    for (auto& c : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state);
    }
    return out;
}

std::vector<std::uint8_t> release_archive(const std::string& big) {
    return make_archive({
        directory("Orvane.app/"),
        file("Orvane.app/Contents/Info.plist", "<plist/>"),
        file("Orvane.app/Contents/MacOS/App", "#!/bin/sh\necho 0.1.6\n", 0755),
        file("Orvane.app/Contents/Resources/big.bin", big),
        file("Orvane.app/Contents/Resources/version.txt", "0.1.6"),
    });
}

std::string gunzip(const std::vector<std::uint8_t>& gz) {
    z_stream z{};
    inflateInit2(&z, 16 + MAX_WBITS);
    z.next_in = const_cast<Bytef*>(gz.data());
    z.avail_in = static_cast<uInt>(gz.size());
    std::string out;
    char buffer[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    return out;
}

// The real file system, with `before` run once just before the first move: the point
// between unpacking the archive and replacing the bundle.
class MovesAfter final : public update::FileMoves {
  public:
    explicit MovesAfter(std::function<void()> before) : m_before(std::move(before)) {}
    std::error_code rename(const fs::path& from, const fs::path& to) override {
        if (auto before = std::exchange(m_before, nullptr))
            before();
        return update::system_file_moves().rename(from, to);
    }
    std::error_code remove_all(const fs::path& path) override {
        return update::system_file_moves().remove_all(path);
    }
    bool exists(const fs::path& path) override { return update::system_file_moves().exists(path); }

  private:
    std::function<void()> m_before;
};

struct Installed {
    InstallSandbox box;
    fs::path bundle = box.root / "Applications" / "Orvane.app";
    std::vector<std::string> scripts; // handed to the privileged runner, which refuses
    InstallEnvironment environment;

    Installed() {
        make_bundle(bundle, "0.1.5");
        environment.run_privileged = [this](const std::string& script) -> Result<void> {
            scripts.push_back(script);
            return make_error("cancelled");
        };
    }

    // The bundle as it was and nothing left in the temporary directory or beside the
    // bundle; from the thread that sees the fault's mounts.
    void expect_untouched(const std::string& name) {
        EXPECT_EQ(read_text(bundle / "Contents/Resources/version.txt"), "0.1.5") << name;
        EXPECT_EQ(read_text(bundle / "Contents/MacOS/App"), "#!/bin/sh\necho 0.1.5\n") << name;
        EXPECT_FALSE(fs::exists(bundle / "Contents/Resources/big.bin")) << name;
        expect_no_leftovers(name);
    }
    void expect_no_leftovers(const std::string& name) {
        EXPECT_TRUE(box.leftovers().empty()) << name << ": " << ::testing::PrintToString(box.leftovers());
        EXPECT_TRUE(box.beside(bundle).empty())
            << name << ": " << ::testing::PrintToString(box.beside(bundle));
    }
};

TEST(InstallFaults, an_archive_cut_in_the_middle_of_an_entry_fails) {
    const std::string big = noise(300 * 1024);
    const auto whole = release_archive(big);
    const std::string tar = gunzip(whole);
    const size_t data_at = tar.find(big.substr(0, 64));
    const size_t header_at = tar.find("Orvane.app/Contents/Resources/big.bin");
    ASSERT_NE(data_at, std::string::npos);
    ASSERT_NE(header_at, std::string::npos);

    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string error; // a part of the text
    };
    const Case cases[] = {
        // The compressed stream ends inside the big file's data.
        {"gzip cut mid-entry",
         {whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)},
         "unexpected end of file"},
        // A sound gzip stream whose tar stops inside the big file's data, or inside its header.
        {"tar cut in an entry's data", gzip(tar.substr(0, data_at + big.size() / 2)), "runcated"},
        {"tar cut in an entry's header", gzip(tar.substr(0, header_at + 100)), "runcated"},
    };
    for (const auto& c : cases) {
        Installed installed;
        auto result = install_release(c.bytes, installed.bundle, installed.environment);
        ASSERT_FALSE(result) << c.name;
        EXPECT_NE(result.error().message.find(c.error), std::string::npos)
            << c.name << ": " << result.error().message;
        installed.expect_untouched(c.name);
    }
}

TEST(InstallFaults, a_full_disk_where_the_archive_is_unpacked_fails) {
    // One repeated letter: a small archive that needs far more room than the disk has once
    // unpacked (not zeros, which may be written as holes that take no room).
    const auto archive = release_archive(std::string(4 << 20, 'a'));
    // The small disk holds the bundle, and so the installation's directories.
    struct Case {
        std::string name;
        std::string tmpfs_options;
        std::optional<unsigned long> free_inodes; // once the bundle is there
        std::string error;
    };
    const Case cases[] = {
        {"no room for the files", "size=256k", std::nullopt, "No space left on device (os error 28)"},
        // Room for the first of the two directories only.
        {"no room for the second directory", "size=16m", 1, "No space left on device (os error 28)"},
    };
    std::string skipped;
    for (const auto& c : cases) {
        Installed installed;
        std::string why;
        auto no_namespace = in_private_mounts([&] {
            why = mount_small_tmpfs(installed.box.root, c.tmpfs_options);
            if (!why.empty())
                return;
            fs::create_directories(installed.box.tmp);
            make_bundle(installed.bundle, "0.1.5");
            if (c.free_inodes)
                why = leave_free_inodes(installed.box.root, *c.free_inodes);
            if (!why.empty())
                return;
            auto result = install_release(archive, installed.bundle, installed.environment);
            ASSERT_FALSE(result) << c.name;
            EXPECT_NE(result.error().message.find(c.error), std::string::npos)
                << c.name << ": " << result.error().message;
            installed.expect_untouched(c.name);
        });
        if (!no_namespace.empty() || !why.empty())
            skipped += c.name + ": " + no_namespace + why + "; ";
    }
    if (!skipped.empty())
        GTEST_SKIP() << "no small disk could be made (" << skipped << ")";
}

// Runs the privileged script's command as pkexec would: with root's rights (a program
// started gets them back), after opening the locked directory for a user who is not root,
// and from another working directory.
Result<void> run_as_administrator(const std::string& script, const fs::path& locked) {
    constexpr std::string_view start = "do shell script ";
    size_t end = 0;
    auto command =
        script_quoting::read_applescript_string(std::string_view(script).substr(start.size()), end);
    if (!command)
        return std::unexpected(command.error());
    fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
    if (std::system(("cd / && " + *command).c_str()) != 0)
        return make_error("the command failed");
    return {};
}

TEST(InstallFaults, a_temporary_directory_on_another_file_system_is_no_obstacle) {
    // With the bundle's directory writable, the temporary directory is not used at all;
    // without, the privileged command moves the bundle across from it.
    for (const bool locked : {false, true}) {
        const std::string name = locked ? "install directory locked" : "install directory writable";
        Installed installed;
        const auto dir = installed.bundle.parent_path();
        installed.environment.run_privileged = [&](const std::string& script) {
            installed.scripts.push_back(script);
            return run_as_administrator(script, dir);
        };
        std::string why;
        auto no_namespace = in_private_mounts([&] {
            why = mount_small_tmpfs(installed.box.tmp, "size=16m");
            if (!why.empty())
                return;
            std::optional<WithoutFileOverride> without;
            if (locked) {
                fs::permissions(dir, fs::perms(0555));
                without.emplace();
            }
            auto result = install_release(release_archive("big"), installed.bundle, installed.environment);
            ASSERT_TRUE(result) << name << ": " << result.error().message;
            EXPECT_EQ(read_text(installed.bundle / "Contents/Resources/version.txt"), "0.1.6") << name;
            EXPECT_EQ(fs::status(installed.bundle / "Contents/MacOS/App").permissions(), fs::perms(0755))
                << name;
            EXPECT_EQ(installed.scripts.size(), locked ? 1u : 0u) << name;
            installed.expect_no_leftovers(name);
        });
        if (!no_namespace.empty() || !why.empty())
            GTEST_SKIP() << "no other file system could be mounted: " << no_namespace << why;
    }
}

TEST(InstallFaults,
     a_bundle_or_install_directory_that_cannot_be_changed_fails_and_asks_for_rights_only_where_they_help) {
    struct Case {
        std::string name;
        // Makes the bundle or its directory unchangeable for as long as `hold` lives; why
        // not, when it cannot.
        std::function<std::string(const fs::path& bundle, std::optional<Immutable>& hold)> lock;
        bool after_unpacking; // else before the installation starts
        std::string error;
        bool asks_for_rights; // the refusal is one an administrator could lift
    };
    const auto immutable = [](const fs::path& path, std::optional<Immutable>& hold) {
        hold.emplace(path);
        return hold->why;
    };
    const Case cases[] = {
        // Nothing can be made beside it: unpacked in the temporary directory, for the
        // privileged command.
        {"immutable install directory",
         [&](const fs::path& bundle, std::optional<Immutable>& hold) {
             return immutable(bundle.parent_path(), hold);
         },
         false, update::kMoveIntoPlaceFailed, true},
        // The directories beside it are made, the move aside is refused.
        {"immutable bundle, after unpacking",
         [&](const fs::path& bundle, std::optional<Immutable>& hold) { return immutable(bundle, hold); },
         true, update::kMoveIntoPlaceFailed, true},
        {"read-only mount",
         [](const fs::path& bundle, std::optional<Immutable>&) {
             return remount_read_only(bundle.parent_path());
         },
         false, "Read-only file system (os error 30)", false},
    };
    std::string skipped;
    for (const auto& c : cases) {
        Installed installed;
        std::optional<Immutable> hold; // lifted before the sandbox's directories go
        std::string why;
        MovesAfter moves([&] {
            if (c.after_unpacking)
                why = c.lock(installed.bundle, hold);
        });
        installed.environment.moves = &moves;
        auto no_namespace = in_private_mounts([&] {
            if (!c.after_unpacking)
                why = c.lock(installed.bundle, hold);
            if (!why.empty())
                return;
            auto result = install_release(release_archive("big"), installed.bundle, installed.environment);
            if (!why.empty())
                return;
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().message, c.error) << c.name;
            EXPECT_EQ(installed.scripts.size(), c.asks_for_rights ? 1u : 0u) << c.name;
            installed.expect_untouched(c.name);
        });
        hold.reset();
        if (!no_namespace.empty() || !why.empty())
            skipped += c.name + ": " + no_namespace + why + "; ";
    }
    if (!skipped.empty())
        GTEST_SKIP() << "no unchangeable directory could be made (" << skipped << ")";
}

} // namespace
} // namespace orvane::testing

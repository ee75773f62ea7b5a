// Making a release: the archive with the bundle as its one top-level directory, its
// signature in both forms (the minisign program verifies the file), the static manifest
// pointing at the archive, and nothing left in the output directory when it fails.

#include "../../common/fault_mounts.h"
#include "../../common/install_sandbox.h"
#include "../../common/minisign_program.h"

#include "support/base64.h"
#include "update/archive_extract.h"
#include "update/minisign.h"
#include "update/release_files.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

namespace orvane::testing {
namespace {

using nlohmann::json;

// The version goes between the bundle's stem and ".app.tar.gz". Fallbacks of "?" turn an error
// into a plain mismatch that prints.
TEST(ReleaseNames, name_the_archive_after_the_bundle_and_join_it_to_the_base_url) {
    const auto version = semver::Version::parse("0.1.6-beta.1").value();
    EXPECT_EQ(update::archive_name("/x/Orvane.app", version).value_or("?"), "Orvane_0.1.6-beta.1.app.tar.gz");
    // A trailing slash makes the last path component empty, so it has to be dropped before the
    // name is taken.
    EXPECT_EQ(update::archive_name("rel/My App.app/", version).value_or("?"),
              "My App_0.1.6-beta.1.app.tar.gz");
    EXPECT_EQ(update::bundle_name("rel/My App.app/").value_or("?"), "My App.app");
    // The bundle needs both the .app ending and a name in front of it; ".app" alone has no stem.
    EXPECT_FALSE(update::archive_name("/x/Orvane", version));
    EXPECT_FALSE(update::archive_name("/x/.app", version));
    // The name is signed as one line of UTF-8 text.
    EXPECT_FALSE(update::archive_name("/x/Two\nLines.app", version));
    EXPECT_FALSE(update::archive_name("/x/Back\rReturn.app", version));
    // 0xE9 by itself is not valid UTF-8. The same letter written as the two bytes C3 A9 is
    // accepted below and kept unchanged.
    EXPECT_FALSE(update::archive_name("/x/Latin\xe9.app", version));
    EXPECT_EQ(update::archive_name("/x/Caf\xc3\xa9.app", version).value_or("?"),
              "Caf\xc3\xa9_0.1.6-beta.1.app.tar.gz");

    struct Case {
        std::string base;
        std::optional<std::string> url;
    };
    // The base gives the same URL with or without its final slash, and the space in the name
    // becomes %20. A base with a query is refused, since a file name cannot be appended to its
    // path.
    const Case cases[] = {
        {"https://releases.orvane.com/downloads/macos",
         "https://releases.orvane.com/downloads/macos/My%20App.app.tar.gz"},
        {"https://releases.orvane.com/downloads/macos/",
         "https://releases.orvane.com/downloads/macos/My%20App.app.tar.gz"},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443/My%20App.app.tar.gz"},
        {"ftp://releases.orvane.com/", std::nullopt},
        {"https://releases.orvane.com/?v=1", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const auto& c : cases) {
        auto url = update::archive_url(c.base, "My App.app.tar.gz");
        if (c.url)
            EXPECT_EQ(url.value_or("?"), *c.url) << c.base;
        else
            EXPECT_FALSE(url) << c.base;
    }
}

struct Release : ::testing::Test {
    InstallSandbox box;
    update::ReleaseInput input;
    void SetUp() override {
        input.bundle = box.root / "in" / "Orvane.app";
        // The bundle has to exist before the links are added: a hard link needs its target on
        // disk. The symlink's target is relative to Contents, where the link itself lies.
        make_bundle(input.bundle, "0.1.6");
        // A link that resolves (packing must not follow it) and a hard link.
        fs::create_symlink("MacOS/App", input.bundle / "Contents" / "Current");
        fs::create_hard_link(input.bundle / "Contents/Resources/version.txt",
                             input.bundle / "Contents/Resources/same.txt");
        input.version = semver::Version::parse("0.1.6").value();
        // The quotes have to be escaped in the manifest, and the test parses it to get them back.
        input.notes = "Faster \"start\"";
        input.keys = minisign::generate_key_pair().value();
        input.base_url = "https://127.0.0.1:8443/downloads/macos";
        input.out_dir = box.root / "out";
        // A fixed time makes the manifest's date predictable: 1 December 2026 plus ten hours is
        // 2026-12-01T10:00:00Z.
        input.published = std::chrono::sys_days(std::chrono::year(2026) / 12 / 1) + std::chrono::hours(10);
    }
};

TEST_F(Release, writes_a_signed_archive_of_the_bundle_and_a_manifest_that_points_at_it) {
    auto output = update::write_release(input);
    ASSERT_TRUE(output) << output.error().message;
    const auto out = input.out_dir;
    // The comparison covers the order too: archive, .sig, .minisig, with the manifest last.
    EXPECT_EQ(output->files,
              (std::vector<fs::path>{out / "Orvane_0.1.6.app.tar.gz", out / "Orvane_0.1.6.app.tar.gz.sig",
                                     out / "Orvane_0.1.6.app.tar.gz.minisig", out / "latest.json"}));
    auto archive_text = read_text(out / "Orvane_0.1.6.app.tar.gz");
    std::vector<std::uint8_t> archive(archive_text.begin(), archive_text.end());
    auto signature = read_text(out / "Orvane_0.1.6.app.tar.gz.sig");
    // The .sig file is the whole .minisig text in Base64, so decoding one must give the bytes of
    // the other.
    EXPECT_EQ(base64::decode(signature).value_or(std::vector<std::uint8_t>{}), [&] {
        auto t = read_text(out / "Orvane_0.1.6.app.tar.gz.minisig");
        return std::vector<std::uint8_t>(t.begin(), t.end());
    }());
    // The public key is encoded the same way, because verify_release expects Base64 of the whole
    // key file.
    auto pubkey = base64::encode(minisign::public_key_text(input.keys));
    EXPECT_TRUE(minisign::verify_release(archive, signature, pubkey));

    auto manifest = json::parse(read_text(out / "latest.json"));
    const json entry = {{"signature", signature},
                        {"url", "https://127.0.0.1:8443/downloads/macos/Orvane_0.1.6.app.tar.gz"}};
    // Comparing parsed values ignores key order and spacing but catches any extra or missing
    // field. Both platform names carry the same entry.
    EXPECT_EQ(manifest, (json{{"version", "0.1.6"},
                              {"notes", "Faster \"start\""},
                              {"pub_date", "2026-12-01T10:00:00Z"},
                              {"platforms", {{"darwin-x86_64-app", entry}, {"darwin-x86_64", entry}}}}));

    // The bundle is the one top-level directory, links stay links.
    auto unpacked = box.root / "unpacked";
    // The target directory is made first. Contents then appears directly under it, because
    // extraction drops the bundle's own top-level directory.
    fs::create_directory(unpacked);
    ASSERT_TRUE(update::extract_bundle_archive(archive, unpacked));
    EXPECT_EQ(read_text(unpacked / "Contents/Resources/version.txt"), "0.1.6");
    EXPECT_EQ(fs::read_symlink(unpacked / "Contents/Current"), "MacOS/App");
    // equivalent() is true only if both names lead to the same file, so two separate copies with
    // equal contents would fail.
    EXPECT_TRUE(fs::equivalent(unpacked / "Contents/Resources/same.txt",
                               unpacked / "Contents/Resources/version.txt"));
    EXPECT_EQ(fs::status(unpacked / "Contents/MacOS/App").permissions(), fs::perms(0755));

    // Last, so that a skip leaves every check above done.
    if (!have_minisign_program())
        GTEST_SKIP() << kNoMinisignProgram << "; the archive was not cross-checked with it";
    write_text(box.root / "key.pub", minisign::public_key_text(input.keys));
    // The program's default signature name is the archive's plus ".minisig", which is why the
    // .minisig file is written beside the .sig.
    EXPECT_EQ(std::system(("minisign -Vm '" + (out / "Orvane_0.1.6.app.tar.gz").string() + "' -p '" +
                           (box.root / "key.pub").string() + "' >/dev/null")
                              .c_str()),
              0);
}

// The listing must show the old manifest alone, so no partial archive or temporary file may stay
// behind either.
TEST_F(Release, leaves_nothing_in_the_output_directory_when_the_bundle_cannot_be_packed) {
    fs::create_directories(input.out_dir);
    write_text(input.out_dir / "latest.json", "the previous release");
    input.bundle = box.root / "in" / "Missing.app";
    ASSERT_FALSE(update::write_release(input));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(input.out_dir))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"latest.json"});
    EXPECT_EQ(read_text(input.out_dir / "latest.json"), "the previous release");
}

// Every file in the output directory with its bytes.
std::map<std::string, std::string> published(const fs::path& out) {
    // The map sorts by name, so two snapshots compare equal whatever order the directory is listed
    // in.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(out))
        files[e.path().filename().string()] = read_text(e.path());
    return files;
}

TEST_F(Release, a_new_release_that_fails_to_switch_leaves_the_previous_one_as_it_was) {
    input.version = semver::Version::parse("0.1.5").value();
    ASSERT_TRUE(update::write_release(input));
    const auto before = published(input.out_dir);
    // Four files: the archive, its two signatures and the manifest. A smaller snapshot would make
    // the later comparisons prove little.
    ASSERT_EQ(before.size(), 4u);

    // The same version again: its names are taken, nothing is written.
    auto again = update::write_release(input);
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().message.find("Orvane_0.1.5.app.tar.gz exists"), std::string::npos)
        << again.error().message;
    EXPECT_EQ(published(input.out_dir), before);

    // A manifest that cannot be replaced: the last move fails after the archive and its
    // signatures were placed.
    Immutable locked(input.out_dir / "latest.json");
    if (!locked.why.empty())
        GTEST_SKIP() << "the manifest cannot be locked: " << locked.why;
    // The new version has free file names, so the run gets past the check that stopped the repeat
    // of 0.1.5 and reaches the manifest.
    input.version = semver::Version::parse("0.1.6").value();
    auto failed = update::write_release(input);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message.find("latest.json"), std::string::npos) << failed.error().message;
    // Equality needs both halves of the undo: the 0.1.6 archive and signatures are removed again,
    // and the 0.1.5 files and manifest keep their bytes.
    EXPECT_EQ(published(input.out_dir), before)
        << "the previous release's files, byte for byte, and no other";
}

} // namespace
} // namespace orvane::testing

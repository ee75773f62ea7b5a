// Unpacking release archives: the first component dropped, every kind of entry as the tar
// format describes it, the gzip and tar readers' failures, and entries that would land
// outside the extraction directory refused.

#include "../../common/archive_maker.h"
#include "../../common/install_sandbox.h"

#include "update/archive_extract.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orvane::testing {
namespace {

using update::entry_place;
using update::extract_bundle_archive;

TEST(EntryPlace, drops_the_first_component_and_refuses_paths_that_leave_the_directory) {
    struct Case {
        std::string_view path;
        std::optional<std::string_view> place; // none: refused
    };
    // An empty place means the extraction directory itself, which is a success and not a refusal.
    // A leading "." counts as the first component, so "./Orvane.app/Contents" keeps "Orvane.app".
    // A ".." is refused even where the path would still resolve inside the bundle, as in
    // "Orvane.app/Contents/..".
    const Case cases[] = {
        {"Orvane.app/Contents/Info.plist", "Contents/Info.plist"},
        {"Other.app/", ""},
        {"Other.app", ""},
        {"Other.app//Contents/./MacOS/", "Contents/MacOS"},
        {"./Orvane.app/Contents", "Orvane.app/Contents"},
        {"/etc/passwd", std::nullopt},
        {"Orvane.app/../../escape", std::nullopt},
        {"../Orvane.app/x", std::nullopt},
        {"Orvane.app/Contents/..", std::nullopt},
    };
    for (const auto& c : cases) {
        auto place = entry_place(c.path);
        // Tests whether a place is expected at all, not whether its text is empty, so the rows
        // with "" go to the success branch.
        if (!c.place) {
            ASSERT_FALSE(place) << c.path;
            EXPECT_EQ(place.error().message, "The archive entry `" + std::string(c.path) +
                                                 "` would land outside the extraction directory");
        } else {
            ASSERT_TRUE(place) << c.path << ": " << place.error().message;
            EXPECT_EQ(*place, *c.place) << c.path;
        }
    }
}

TEST(ExtractBundleArchive, unpacks_directories_files_links_modes_and_times_under_any_top_directory) {
    InstallSandbox box;
    auto target = box.root / "unpacked";
    fs::create_directory(target);
    // No directory entries are given for MacOS, Resources or Frameworks, so the extraction has to
    // create those parents itself. The hard link names its target by archive path, so the first
    // component must be dropped there too, while symlink texts are kept as written.
    auto archive = make_archive({
        directory("Other.app/", 0755),
        directory("Other.app/Contents/", 0755),
        file("Other.app/Contents/MacOS/Orvane", "#!/bin/sh\n", 0755),
        file("Other.app/Contents/Resources/private.txt", "secret", 0640),
        file("Other.app/Contents/Frameworks/Kit.framework/Versions/A/Kit", "code", 0644),
        symlink("Other.app/Contents/Frameworks/Kit.framework/Kit", "Versions/A/Kit"),
        symlink("Other.app/Contents/Frameworks/Outside", "/usr/lib"),
        hardlink("Other.app/Contents/Resources/same.txt", "Other.app/Contents/Resources/private.txt"),
        // A later entry for the same path replaces the earlier file.
        file("Other.app/Contents/Resources/replaced.txt", "old"),
        file("Other.app/Contents/Resources/replaced.txt", "new"),
    });
    ASSERT_TRUE(extract_bundle_archive(archive, target));

    auto macos = target / "Contents" / "MacOS" / "Orvane";
    EXPECT_EQ(read_text(macos), "#!/bin/sh\n");
    EXPECT_EQ(fs::status(macos).permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(target / "Contents/Resources/private.txt").permissions(), fs::perms(0640))
        << "the umask must not change the entry's bits";
    auto link = target / "Contents/Frameworks/Kit.framework/Kit";
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "Versions/A/Kit");
    EXPECT_EQ(read_text(link), "code");
    // A link may point anywhere; only writing through it is refused.
    EXPECT_EQ(fs::read_symlink(target / "Contents/Frameworks/Outside"), "/usr/lib");
    // Equivalence means both names reach the same file; a copy with equal contents would fail
    // here.
    EXPECT_TRUE(
        fs::equivalent(target / "Contents/Resources/same.txt", target / "Contents/Resources/private.txt"));
    EXPECT_EQ(read_text(target / "Contents/Resources/replaced.txt"), "new");
    struct stat info {};
    ASSERT_EQ(::stat(macos.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1700000000);
    // The entry for Contents comes before the files inside it, and creating those changes the
    // directory's time, so a time set on reading the entry would not last.
    ASSERT_EQ(::stat((target / "Contents").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1700000000) << "a directory's time is set after its contents were written";
    EXPECT_FALSE(fs::exists(target / "Other.app")) << "the top-level component is dropped";
}

TEST(ExtractBundleArchive, refuses_entries_that_would_land_outside_and_writes_nothing_there) {
    struct Case {
        std::string name;
        std::vector<ArchiveEntry> entries;
        std::string error; // a part of the text
    };
    InstallSandbox box;
    auto outside = box.root / "outside";
    fs::create_directory(outside);
    // The targets created below are siblings of the outside directory. Joined plainly to a target,
    // "A.app/../../outside/evil" would therefore resolve to the watched directory, so a missing
    // check would show up as a file there.
    const Case cases[] = {
        {"absolute path", {file("/" + (outside / "evil").string(), "x")}, "would land outside"},
        {"dot-dot", {directory("A.app/"), file("A.app/../../outside/evil", "x")}, "would land outside"},
        {"hard link to a place outside",
         {directory("A.app/"), hardlink("A.app/evil", "A.app/../../outside/target")},
         "would land outside"},
        {"write through a link pointing out",
         {directory("A.app/"), symlink("A.app/Contents", outside.string()), file("A.app/Contents/evil", "x")},
         "symlink"},
        {"a file standing for the bundle", {file("README", "x")}, "is not inside the bundle directory"},
        {"no entries at all", {}, "The archive holds no entries"},
    };
    for (const auto& c : cases) {
        // The distance from the start of the array is the row's index, which gives each case its
        // own empty target: "unpacked-0", "unpacked-1" and so on.
        auto target = box.root / ("unpacked-" + std::to_string(&c - cases));
        fs::create_directory(target);
        auto result = extract_bundle_archive(make_archive(c.entries), target);
        ASSERT_FALSE(result) << c.name;
        EXPECT_NE(result.error().message.find(c.error), std::string::npos)
            << c.name << ": " << result.error().message;
        // A returned error is not enough: the entry must also have left nothing behind before it
        // was refused.
        EXPECT_TRUE(fs::is_empty(outside)) << c.name;
    }
}

TEST(ExtractBundleArchive, reports_the_readers_text_for_damaged_input) {
    auto good =
        make_archive({directory("A.app/"), file("A.app/Contents/Info.plist", std::string(4000, 'x'))});
    auto truncated = good;
    truncated.resize(good.size() / 2);
    auto corrupt = good;
    // The first 12 bytes stay as they are, which covers the fixed 10-byte gzip header, so the
    // failure comes from the compressed data and not from the "invalid gzip header" check.
    for (size_t i = 12; i < 40; ++i)
        corrupt[i] ^= 0x5a;
    // A ustar header with its checksum right, then one byte of the name changed.
    std::string tar_with_bad_checksum(1536, '\0');
    // Overwrites as many bytes as the text has, so the size stays at 1536: one 512-byte header and
    // the two zero blocks that end a tar archive. The zero fill supplies the terminators after the
    // shorter fields.
    auto put = [&](size_t at, std::string_view text) {
        tar_with_bad_checksum.replace(at, text.size(), text);
    };
    // The offsets are those of the ustar header: name at 0, mode at 100, size at 124, modification
    // time at 136, type at 156 and magic with version at 257. Numbers are octal text.
    put(0, "A.app/x");
    put(100, "0000644");
    put(124, "00000000000");
    put(136, "14000000000");
    put(156, "0");
    // The length is passed because the text holds a NUL, at which a plain conversion would stop.
    // The literal is split so that the zeros of the version are not read as part of the octal
    // escape.
    put(257, std::string_view("ustar\0"
                              "00",
                              8));
    // The checksum is defined over the header with its own field filled with spaces, so this must
    // follow the other fields and precede the sum.
    put(148, "        ");
    unsigned sum = 0;
    for (size_t i = 0; i < 512; ++i)
        sum += static_cast<unsigned char>(tar_with_bad_checksum[i]);
    char octal[8];
    // Six octal digits are always enough: 512 bytes of 255 add up to 130560, which is 377000 in
    // octal. With the terminator that takes seven of the eight chars.
    std::snprintf(octal, sizeof octal, "%06o", sum);
    // Writes the six digits only, so the last two bytes of the field keep their spaces.
    put(148, octal);
    // Turning 'A' into 'B' raises the true sum by one while the stored checksum stays, so the
    // header no longer matches it.
    tar_with_bad_checksum[0] = 'B';
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    const Case cases[] = {
        {"not gzip", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, "invalid gzip header"},
        {"empty", {}, "invalid gzip header"},
        {"truncated gzip", truncated, "unexpected end of file"},
        {"damaged deflate data", corrupt, "corrupt deflate stream"},
        {"bad tar header checksum", gzip(tar_with_bad_checksum), "Damaged tar archive"},
    };
    InstallSandbox box;
    for (const auto& c : cases) {
        auto result = extract_bundle_archive(c.bytes, box.root);
        ASSERT_FALSE(result) << c.name;
        // The whole message is compared, so the reader's text must arrive with nothing added
        // around it.
        EXPECT_EQ(result.error().message, c.error) << c.name;
    }
}

} // namespace
} // namespace orvane::testing

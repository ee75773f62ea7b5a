// Installing over a bundle: the replacement in place without a prompt, the archive's
// failures and a new bundle that cannot start leaving the installed bundle as it was, the
// move back when the new bundle cannot be placed, the privileged path's script, and never
// a temporary directory left, beside the bundle or in the temporary directory.

#include "../../common/archive_maker.h"
#include "../../common/install_sandbox.h"

#include "update/install.h"
#include "update/privileged_script.h"
#include "update/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <sys/stat.h>

namespace orvane::testing {
namespace {

using update::install_release;
using update::InstallEnvironment;

// The version goes into both version.txt and the script's output, so a test can tell which bundle
// is in place. App is given mode 0755 explicitly, since a new bundle without an executable is
// refused. The framework link's target is relative to the link's own directory, so it still
// resolves after the bundle has been moved.
std::vector<std::uint8_t> release_archive(const std::string& top, const std::string& version) {
    return make_archive({
        directory(top + "/"),
        file(top + "/Contents/Info.plist", "<plist/>"),
        file(top + "/Contents/MacOS/App", "#!/bin/sh\necho " + version + "\n", 0755),
        file(top + "/Contents/Resources/version.txt", version),
        file(top + "/Contents/Frameworks/Kit.framework/Versions/A/Kit", "kit"),
        symlink(top + "/Contents/Frameworks/Kit.framework/Kit", "Versions/A/Kit"),
    });
}

// The real file system, with one rename (counted from 1) failing with `error`.
class FailingMoves final : public update::FileMoves {
  public:
    // `error` is an errno value, reported through the system category just as a real failed rename
    // would be.
    FailingMoves(int failing_rename, int error) : m_failing(failing_rename), m_error(error) {}
    std::error_code rename(const fs::path& from, const fs::path& to) override {
        // Recorded before the decision, so the size is the number of the current call and a
        // refused rename is listed too. With 2 as the failing one, the first call passes at size
        // 1, the second fails at size 2, and a third goes through to the disk.
        renames.push_back({from, to});
        if (static_cast<int>(renames.size()) == m_failing)
            return {m_error, std::system_category()};
        return update::system_file_moves().rename(from, to);
    }
    std::error_code remove_all(const fs::path& path) override {
        return update::system_file_moves().remove_all(path);
    }
    bool exists(const fs::path& path) override { return update::system_file_moves().exists(path); }
    std::vector<std::pair<fs::path, fs::path>> renames;

  private:
    int m_failing;
    int m_error;
};

// Each test starts from a fresh sandbox holding version 0.1.5 at the install path, and installs
// 0.1.6 over it. The version texts therefore show whether the replacement took place.
struct Install : ::testing::Test {
    InstallSandbox box;
    fs::path bundle = box.root / "Applications" / "Orvane.app";
    std::vector<std::string> scripts; // what the privileged runner was handed
    InstallEnvironment environment;

    void SetUp() override {
        make_bundle(bundle, "0.1.5");
        // Behaves like a user who dismisses the prompt: the script is kept for inspection, nothing
        // is run, and an error comes back. An empty `scripts` afterwards proves that no rights
        // were asked for.
        environment.run_privileged = [this](const std::string& script) -> Result<void> {
            scripts.push_back(script);
            return make_error("cancelled");
        };
    }
    // Reads both version.txt and the executable, so a half-replaced bundle would be noticed as
    // well.
    void expect_unchanged() {
        EXPECT_EQ(read_text(bundle / "Contents/Resources/version.txt"), "0.1.5");
        EXPECT_EQ(read_text(bundle / "Contents/MacOS/App"), "#!/bin/sh\necho 0.1.5\n");
    }
    // Two places are looked at because the installation may make its directories beside the bundle
    // or, when it cannot, in the temporary directory.
    void expect_no_leftovers(const std::string& name = "") {
        EXPECT_TRUE(box.leftovers().empty()) << name << ": " << ::testing::PrintToString(box.leftovers());
        EXPECT_TRUE(box.beside(bundle).empty())
            << name << ": " << ::testing::PrintToString(box.beside(bundle));
    }
};

// Every path in `dir` with its kind, mode, and contents or link target.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // Keys are paths relative to `dir` and the map is sorted, so two snapshots compare equal
    // whatever order the file system lists its entries in.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        // symlink_status describes the link itself. Following it would record the target's kind,
        // and a link replaced by a copy of its target would go unnoticed.
        auto status = fs::symlink_status(entry.path());
        std::string what = std::to_string(static_cast<int>(status.type())) + " " +
                           std::to_string(static_cast<int>(status.permissions())) + " ";
        if (fs::is_symlink(status))
            what += fs::read_symlink(entry.path()).string();
        else if (fs::is_regular_file(status))
            what += read_text(entry.path());
        out[fs::relative(entry.path(), dir).string()] = what;
    }
    return out;
}

TEST_F(Install, a_writable_bundle_is_replaced_without_a_prompt_and_no_temporary_directory_is_left) {
    // A file the new archive lacks: it would survive if the archive were unpacked over the old
    // bundle instead of replacing it.
    write_text(bundle / "Contents/Resources/only-in-old.txt", "old");
    // Two seconds of slack, as a file system may store times more coarsely than the clock gives
    // them.
    auto before = fs::file_time_type::clock::now() - std::chrono::seconds(2);
    ASSERT_TRUE(install_release(release_archive("Orvane.app", "0.1.6"), bundle, environment));

    EXPECT_EQ(read_text(bundle / "Contents/Resources/version.txt"), "0.1.6");
    EXPECT_FALSE(fs::exists(bundle / "Contents/Resources/only-in-old.txt")) << "the old bundle is gone whole";
    EXPECT_TRUE(scripts.empty()) << "no authentication was asked for";
    expect_no_leftovers();
    // "touch" gave the bundle the time of the installation, not the archive's.
    EXPECT_GE(fs::last_write_time(bundle), before);
}

// The archive's top directory is called Other.app, yet the install path decides the final name; no
// Other.app may appear beside it.
TEST_F(Install, an_archive_with_another_top_directory_lands_at_the_install_path_with_links_and_modes) {
    ASSERT_TRUE(install_release(release_archive("Other.app", "0.1.6"), bundle, environment));
    EXPECT_EQ(read_text(bundle / "Contents/Resources/version.txt"), "0.1.6");
    EXPECT_FALSE(fs::exists(bundle.parent_path() / "Other.app"));
    auto link = bundle / "Contents/Frameworks/Kit.framework/Kit";
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "Versions/A/Kit");
    EXPECT_EQ(::access((bundle / "Contents/MacOS/App").c_str(), X_OK), 0);
    // access() only shows that this user may run the file; the exact mode shows that the archive's
    // 0755 was kept whole, unaltered by the umask.
    EXPECT_EQ(fs::status(bundle / "Contents/MacOS/App").permissions(), fs::perms(0755));
}

TEST_F(Install, a_bad_or_unsafe_archive_fails_and_leaves_the_bundle_and_no_temporary_directory) {
    auto outside = box.root / "outside";
    // The target both escaping archives aim at. It lies within the sandbox, so even an entry that
    // got through would stay inside the test's own directory.
    fs::create_directory(outside);
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string error; // a part of the text
    };
    const std::string not_gzip = "this is not a gzip stream";
    // The second archive climbs out with "..". The third first plants a link to `outside` and then
    // names a file beneath it, a path that looks harmless by its text alone and must be refused
    // because of the link.
    const Case cases[] = {
        {"not gzip", {not_gzip.begin(), not_gzip.end()}, "invalid gzip header"},
        {"dot-dot", make_archive({directory("A.app/"), file("A.app/../../outside/x", "x")}),
         "would land outside"},
        {"through a link",
         make_archive({directory("A.app/"), symlink("A.app/Contents", outside.string()),
                       file("A.app/Contents/MacOS/App", "x")}),
         "symlink"},
    };
    for (const auto& c : cases) {
        auto result = install_release(c.bytes, bundle, environment);
        ASSERT_FALSE(result) << c.name;
        EXPECT_NE(result.error().message.find(c.error), std::string::npos)
            << c.name << ": " << result.error().message;
        expect_unchanged();
        // The error text alone would not show that a file had already been written before the
        // refusal.
        EXPECT_TRUE(fs::is_empty(outside)) << c.name;
        expect_no_leftovers(c.name);
    }
}

TEST_F(Install, when_the_new_bundle_cannot_be_placed_the_running_one_is_moved_back) {
    // Rename 1 moves the bundle aside, rename 2 would place the new one.
    FailingMoves moves(2, EIO);
    // The environment keeps a pointer, so `moves` has to outlive the installation.
    environment.moves = &moves;
    auto result = install_release(release_archive("Orvane.app", "0.1.6"), bundle, environment);
    ASSERT_FALSE(result);
    // The caller gets the error of the rename that failed, although the move back succeeded
    // afterwards.
    EXPECT_EQ(result.error().message, "Input/output error (os error 5)");
    // Aside, place, back: the second is refused, the third is passed through. The count is
    // asserted first because the next line reads index 2.
    ASSERT_EQ(moves.renames.size(), 3u);
    EXPECT_EQ(moves.renames[2].second, bundle) << "the third rename brings the old bundle back";
    expect_unchanged();
    expect_no_leftovers();
}

// An administrator's rights would not help against EXDEV, so the installation must stop with the
// plain system error. Contrast EACCES in the next test, which does lead to the privileged script.
TEST_F(Install, a_move_aside_refused_for_another_reason_fails_with_its_error_and_asks_nothing) {
    FailingMoves moves(1, EXDEV);
    environment.moves = &moves;
    auto result = install_release(release_archive("Orvane.app", "0.1.6"), bundle, environment);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Invalid cross-device link (os error 18)");
    EXPECT_TRUE(scripts.empty());
    expect_unchanged();
    expect_no_leftovers();
}

TEST_F(Install, a_refused_move_aside_hands_the_replacement_script_over_and_a_cancel_leaves_the_bundle) {
    FailingMoves moves(1, EACCES);
    environment.moves = &moves;
    auto result = install_release(release_archive("Orvane.app", "0.1.6"), bundle, environment);
    ASSERT_FALSE(result);
    // The runner's own "cancelled" is not what the caller sees; a refused script is reported with
    // this fixed text.
    EXPECT_EQ(result.error().message, "Failed to move the new app into place");
    ASSERT_EQ(scripts.size(), 1u);
    // The script names the install path and the extraction directory made for this run,
    // hidden beside the bundle.
    EXPECT_TRUE(scripts[0].starts_with("do shell script \"rm -rf '" + bundle.string() + "' && mv -f '" +
                                       (bundle.parent_path() / ".vossa_updated_app").string()))
        << scripts[0];
    expect_unchanged();
    // The script would have moved the new bundle out of the extraction directory. After a cancel
    // that directory is still full and has to be cleared by the installation itself.
    expect_no_leftovers();
}

TEST_F(Install, a_new_bundle_that_cannot_start_fails_and_leaves_the_installed_one_byte_for_byte) {
    // Builds a property list naming one executable. The bare "<plist/>" used elsewhere names none,
    // and then an executable file in Contents/MacOS is enough.
    const auto plist = [](const std::string& executable) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>" +
               executable + "</string></dict></plist>";
    };
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    // These archives unpack without error; the refusal comes from looking at the unpacked bundle.
    // In the third, App is executable but the list names Orvane, so App does not count. In the
    // last, "../App" does lead to an executable file, yet it is refused because it is a path.
    const Case cases[] = {
        {"packed one level too deep",
         make_archive({directory("Release/"), directory("Release/Orvane.app/"),
                       file("Release/Orvane.app/Contents/Info.plist", "<plist/>"),
                       file("Release/Orvane.app/Contents/MacOS/App", "#!/bin/sh\n", 0755)}),
         "The new app cannot start: it has no Contents/MacOS directory"},
        {"no executable in Contents/MacOS",
         make_archive({directory("Orvane.app/"), file("Orvane.app/Contents/MacOS/App", "#!/bin/sh\n", 0644)}),
         "The new app cannot start: Contents/MacOS holds no executable file"},
        {"the named executable missing",
         make_archive({directory("Orvane.app/"), file("Orvane.app/Contents/Info.plist", plist("Orvane")),
                       file("Orvane.app/Contents/MacOS/App", "#!/bin/sh\n", 0755)}),
         "The new app cannot start: Contents/MacOS/Orvane, which its Info.plist names, is not an executable "
         "file"},
        {"the named executable a directory",
         make_archive({directory("Orvane.app/"), file("Orvane.app/Contents/Info.plist", plist("Orvane")),
                       directory("Orvane.app/Contents/MacOS/Orvane/")}),
         "The new app cannot start: Contents/MacOS/Orvane, which its Info.plist names, is not an executable "
         "file"},
        {"a path for a name",
         make_archive({directory("Orvane.app/"), file("Orvane.app/Contents/Info.plist", plist("../App")),
                       file("Orvane.app/Contents/App", "#!/bin/sh\n", 0755),
                       directory("Orvane.app/Contents/MacOS/")}),
         "The new app cannot start: its Info.plist names `../App` as its executable, which is no file name"},
    };
    // Taken of the directory above the bundle, so a leftover beside the bundle shows as a
    // difference too. One snapshot serves the whole loop, and no case may leave a trace for the
    // next.
    const auto before = snapshot(bundle.parent_path());
    for (const auto& c : cases) {
        auto result = install_release(c.bytes, bundle, environment);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().message, c.error) << c.name;
        EXPECT_EQ(snapshot(bundle.parent_path()), before) << c.name;
        EXPECT_TRUE(box.leftovers().empty()) << c.name;
    }
    // A broken bundle is turned down without bothering the user for rights.
    EXPECT_TRUE(scripts.empty());

    // The executable the property list names, when it is there, is what counts.
    auto named =
        make_archive({directory("Orvane.app/"), file("Orvane.app/Contents/Info.plist", plist("Orvane")),
                      file("Orvane.app/Contents/MacOS/Orvane", "#!/bin/sh\n", 0755),
                      file("Orvane.app/Contents/Resources/version.txt", "0.1.6")});
    // Comes after the comparisons, because this installation really replaces the bundle the
    // snapshot describes.
    ASSERT_TRUE(install_release(named, bundle, environment));
    EXPECT_EQ(read_text(bundle / "Contents/Resources/version.txt"), "0.1.6");
}

TEST_F(Install, a_directory_that_is_not_a_bundle_is_refused_before_anything_is_touched) {
    // An ordinary directory with a program in it, as a build leaves behind. Replacing it as a
    // whole would delete whatever else it holds.
    auto plain = box.root / "build";
    write_text(plain / "orvane", "binary");
    auto result = install_release(release_archive("Orvane.app", "0.1.6"), plain, environment);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().message.find("is not an application bundle"), std::string::npos);
    EXPECT_EQ(read_text(plain / "orvane"), "binary");
    EXPECT_TRUE(box.leftovers().empty());
}

// A packaged installation is the package manager's to replace: it is refused, bundle or
// not, before any directory is made; the other kinds reach the bundle check.
TEST_F(Install, a_package_managers_installation_is_refused_before_anything_is_touched) {
    auto plain = box.root / "usr" / "bin";
    write_text(plain / "orvane", "binary");
    for (std::string_view kind : {"deb", "rpm"}) {
        environment.package_kind = kind;
        // The real bundle and the plain directory get the same message, which shows that the
        // package kind is checked before the bundle's shape.
        for (const auto& path : {bundle, plain}) {
            auto result = install_release(release_archive("Orvane.app", "0.1.6"), path, environment);
            ASSERT_FALSE(result) << kind;
            EXPECT_EQ(result.error().message, update::kManagedByPackageManager) << kind;
        }
        expect_unchanged();
        EXPECT_EQ(read_text(plain / "orvane"), "binary");
        expect_no_leftovers(std::string(kind));
        EXPECT_TRUE(box.beside(plain / "orvane").empty());
    }
    // For these kinds the plain directory is still refused, but now with the bundle check's
    // message.
    for (std::string_view kind : {"app", "appimage"}) {
        environment.package_kind = kind;
        auto result = install_release(release_archive("Orvane.app", "0.1.6"), plain, environment);
        ASSERT_FALSE(result) << kind;
        EXPECT_NE(result.error().message.find("is not an application bundle"), std::string::npos) << kind;
    }
    environment.package_kind = "app";
    // The same bundle that was refused under "deb" and "rpm" now installs, so the kind alone had
    // stood in the way.
    ASSERT_TRUE(install_release(release_archive("Orvane.app", "0.1.6"), bundle, environment));
    EXPECT_TRUE(scripts.empty());
}

TEST(TemporaryDirectories, carry_their_prefix_and_six_letters_or_digits) {
    // Has to exist before a directory is made: the paths below are expected inside this sandbox's
    // temporary directory.
    InstallSandbox box;
    for (const char* prefix : {update::kBackupPrefix, update::kExtractionPrefix}) {
        auto made = update::make_temp_directory(prefix);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->parent_path(), box.tmp);
        auto name = made->filename().string();
        ASSERT_EQ(name.size(), std::string(prefix).size() + 6) << name;
        EXPECT_TRUE(name.starts_with(prefix));
        // The search starts after the prefix, which may hold characters outside this set, such as
        // the dot and underscores in ".vossa_updated_app". Finding nothing means the six added
        // characters are plain letters or digits.
        EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                                         std::string(prefix).size()),
                  std::string::npos)
            << name;
        // Mode 0700 exactly: other users can neither read nor alter what is unpacked or set aside
        // there.
        EXPECT_EQ(fs::status(*made).permissions(), fs::perms::owner_all);
    }
}

} // namespace
} // namespace orvane::testing

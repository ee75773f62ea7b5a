/*
 * Turns a bundle into a signed archive and a manifest, then publishes them into the output
 * directory. write_release drives the rest: names and URL are settled first, then the archive is
 * packed, signed and described in memory, and only then is the disk touched. Files are written
 * into a Staging directory and renamed out of it one by one, the manifest last. The archive name
 * ties the steps together, since it appears in the file names, the URL and the signature's trusted
 * comment.
 */
#include "update/release_files.h"

#include "support/base64.h"
#include "update/bundle_archive.h"
#include "update/bundle_layout.h"
#include "url/percent_encode.h"
#include "url/url.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <utility>

namespace orvane::update {

namespace {

namespace fs = std::filesystem;

Result<void> write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only then, as on a full disk, still sets
    // the state tested next.
    out.close();
    if (!out)
        return make_error(path.string() + ": cannot be written");
    return {};
}

// Whole seconds in UTC whatever the local zone: the epoch itself gives 1970-01-01T00:00:00Z.
std::string utc_text(std::chrono::system_clock::time_point time) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// A hidden directory inside `out_dir`, removed with whatever is still in it.
class Staging {
  public:
    static Result<Staging> make(const fs::path& out_dir) {
        // mkdtemp replaces the six X characters in place, so afterwards the string holds the real
        // directory name.
        std::string pattern = (out_dir / ".orvane-release-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return make_error(out_dir.string() + ": " + std::strerror(errno));
        return Staging(pattern);
    }
    // The source's path is emptied because its destructor still runs; with the path left in it,
    // moving the object out of make would delete the new directory.
    Staging(Staging&& other) noexcept : m_path(std::exchange(other.m_path, {})) {}
    ~Staging() {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

  private:
    explicit Staging(fs::path path) : m_path(std::move(path)) {}
    fs::path m_path;
};

} // namespace

Result<std::string> bundle_name(const fs::path& bundle) {
    // With a trailing slash the normalized path has an empty filename, so the name is taken from
    // its parent: both dist/Vossa.app and dist/Vossa.app/ give Vossa.app.
    auto name = bundle.lexically_normal().filename();
    if (name.empty())
        name = bundle.lexically_normal().parent_path().filename();
    if (name.extension() != ".app" || name.stem().empty())
        return make_error("the bundle directory's name must end in .app, not `" + name.string() + "`");
    // The name goes into the signature's trusted comment, which the updater reads as one
    // line of UTF-8: any other name would make a release no shell accepts.
    const std::string text = name.string();
    if (!url::is_valid_utf8(text) || text.find_first_of("\r\n") != std::string::npos)
        return make_error("the bundle directory's name must be UTF-8 on one line");
    return text;
}

Result<std::string> archive_name(const fs::path& bundle, const semver::Version& version) {
    auto name = TRY(bundle_name(bundle));
    // Cutting four characters is sound because bundle_name has already required the .app ending:
    // Vossa.app at version 1.2.0 becomes Vossa_1.2.0.app.tar.gz.
    return name.substr(0, name.size() - 4) + "_" + version.to_string() + ".app.tar.gz";
}

Result<std::string> archive_url(std::string_view base_url, std::string_view name) {
    auto base = url::Url::parse(base_url);
    if (!base)
        return make_error("--base-url " + std::string(base_url) + ": " + base.error().message);
    if (base->scheme() != "https" && base->scheme() != "http")
        return make_error("--base-url must be an http or https URL");
    // The name is appended to the end of the serialized URL, so after a query or fragment it would
    // become part of that instead of the path.
    if (base->query() || base->fragment())
        return make_error("--base-url must not have a query or a fragment");
    std::string url = base->href();
    if (!url.ends_with('/'))
        url += '/';
    // Encoding as a component keeps characters such as a space, # or ? in the bundle's name from
    // changing the URL's structure.
    return url + url::percent_encode(name, url::EncodeSet::Component);
}

std::string release_manifest(const std::string& version, const std::string& notes,
                             std::chrono::system_clock::time_point published, const std::string& url,
                             const std::string& signature_base64) {
    // The ordered type keeps the keys in the order written here. The same entry goes under both
    // platform keys, so choose_entry in the update check finds it by the specific key or by the
    // general one.
    nlohmann::ordered_json entry = {{"signature", signature_base64}, {"url", url}};
    nlohmann::ordered_json manifest = {
        {"version", version},
        {"notes", notes},
        {"pub_date", utc_text(published)},
        {"platforms", {{"darwin-x86_64-app", entry}, {"darwin-x86_64", entry}}},
    };
    return manifest.dump(2) + "\n";
}

Result<ReleaseOutput> write_release(const ReleaseInput& input) {
    // The checks from here to the start check need no output directory, so a bad name, URL or
    // bundle is reported before anything is created.
    auto top = TRY(bundle_name(input.bundle));
    auto name = TRY(archive_name(input.bundle, input.version));
    ReleaseOutput output;
    output.archive_url = TRY(archive_url(input.base_url, name));
    std::error_code ec;
    if (!fs::is_directory(input.bundle, ec))
        return make_error("--bundle " + input.bundle.string() + ": no such directory");
    if (auto starts = check_bundle_starts(input.bundle); !starts)
        return make_error("--bundle " + input.bundle.string() + " cannot start: " + starts.error().message);

    auto archive = TRY(pack_bundle(input.bundle, top));
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(input.published.time_since_epoch()).count();
    // The trusted comment is covered by the global signature, so the time and file name in it
    // cannot be altered unnoticed. Its seconds come from the same instant as the manifest's
    // pub_date.
    auto minisig = minisign::sign(archive, input.keys,
                                  "timestamp:" + std::to_string(seconds) + "\tfile:" + name + "\thashed");
    // The whole signature file is encoded, not just its signature bytes; the same text goes into
    // the .sig file and the manifest.
    auto signature = base64::encode(minisig);
    auto manifest = release_manifest(input.version.to_string(), input.notes, input.published,
                                     output.archive_url, signature);

    fs::create_directories(input.out_dir, ec);
    if (ec)
        return make_error("--out " + input.out_dir.string() + ": " + ec.message());
    // The archive and its signatures get names no earlier release used, so while they are
    // put in place (and should that fail) the manifest in force still finds its own files.
    const std::pair<std::string, std::string_view> files[] = {
        {name, {reinterpret_cast<const char*>(archive.data()), archive.size()}},
        {name + ".sig", signature},
        {name + ".minisig", minisig},
    };
    for (const auto& [file, bytes] : files) {
        // symlink_status does not follow links, so even a dangling symbolic link counts as a taken
        // name.
        if (fs::exists(fs::symlink_status(input.out_dir / file, ec)))
            return make_error(
                (input.out_dir / file).string() +
                " exists: a published release is never replaced (a new one needs a new version)");
    }
    // Made inside the output directory so the renames below stay on one file system. Its
    // destructor removes it on every return from here on, along with files not yet moved out.
    auto staging = TRY(Staging::make(input.out_dir));
    for (const auto& [file, bytes] : files)
        TRY_VOID(write_file(staging.path() / file, bytes));
    TRY_VOID(write_file(staging.path() / "latest.json", manifest));

    // Only files of this release are ever removed here.
    auto withdraw = [&](const std::string& why) {
        // The list holds just what this call has renamed into place, and latest.json joins it only
        // after the last step that can fail, so a manifest already there is not deleted. Removal
        // errors are dropped in favour of the original reason.
        for (const auto& placed : output.files)
            fs::remove(placed, ec);
        return make_error(why);
    };
    for (const auto& [file, bytes] : files) {
        auto target = input.out_dir / file;
        // The existence check above gives the clear message; this flag closes the gap after it,
        // making the rename fail if another process has created the name meanwhile.
        if (::renameat2(AT_FDCWD, (staging.path() / file).c_str(), AT_FDCWD, target.c_str(),
                        RENAME_NOREPLACE) != 0)
            return withdraw(target.string() + ": " + std::strerror(errno));
        output.files.push_back(target);
    }
    // The switch: one rename, after which clients find the new release whole.
    auto latest = input.out_dir / "latest.json";
    // Unlike the renames above, this one is meant to replace an existing file. If it fails, the
    // old manifest is still in force and the new archive and signatures are withdrawn.
    if (::rename((staging.path() / "latest.json").c_str(), latest.c_str()) != 0)
        return withdraw(latest.string() + ": " + std::strerror(errno));
    output.files.push_back(latest);
    return output;
}

} // namespace orvane::update

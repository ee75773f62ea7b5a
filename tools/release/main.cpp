// orvane-release: makes a release of an application bundle in one command (the signed
// archive, its signatures and the static manifest), or a new signing key pair. Failures
// print one line on standard error and end with status 1, leaving nothing half-written.

#include "options.h"
#include "password.h"

#include "support/base64.h"
#include "update/bundle_layout.h"
#include "update/minisign_secret_key.h"
#include "update/release_files.h"

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace orvane;

// `what` is the option's name and only shapes the error, as in "--key my.key: cannot be read (No
// such file or directory)". Binary mode keeps the bytes as they are, and an empty file gives an
// empty string, not an error.
Result<std::string> read_file(const std::string& path, const std::string& what) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return make_error(what + " " + path + ": cannot be read (" + std::strerror(errno) + ")");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Created, never replaced; `secret` files are readable by their owner alone.
Result<void> write_new_file(const std::string& path, const std::string& text, bool secret) {
    // O_EXCL makes the existence test and the creation one step, so a file that appears after
    // generate_key's own look still ends in an error. The mode is set at creation, so a secret is
    // never briefly readable by others.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, secret ? 0600 : 0644);
    if (fd < 0)
        return make_error(path + ": " + std::strerror(errno));
    // A short write counts as a failure, and close is checked too because some file systems report
    // a write error only then.
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    bool closed = ::close(fd) == 0;
    // Both results are taken before this test, so the descriptor is closed even when the write
    // failed. The unlink can only hit the file created above, since an existing one has already
    // returned.
    if (!written || !closed) {
        ::unlink(path.c_str());
        return make_error(path + ": cannot be written");
    }
    return {};
}

Result<void> generate_key(const release_tool::Options& options) {
    const std::string pub = options.key + ".pub";
    for (const auto& path : {options.key, pub}) {
        std::error_code ec;
        // symlink_status doesn't follow links, so a dangling link counts as existing too. Both
        // names are looked at before the password prompt, so a clash costs no typing.
        if (fs::exists(fs::symlink_status(path, ec)))
            return make_error(path + " exists; it is not replaced");
    }
    // Unset means a key without encryption, which is distinct from an empty password; that one is
    // refused below.
    std::optional<std::string> password;
    if (!options.unencrypted) {
        password = TRY(release_tool::read_password("Password for the new key: ", true));
        if (password->empty())
            return make_error("the password is empty (--unencrypted makes a key without one)");
    }
    auto keys = TRY(minisign::generate_key_pair());
    auto secret = TRY(minisign::secret_key_text(keys, password));
    auto public_text = minisign::public_key_text(keys);
    TRY_VOID(write_new_file(options.key, secret, true));
    // The pair is kept whole: if the public half can't be written, the secret file just created is
    // removed, and a second run isn't blocked by it.
    if (auto written = write_new_file(pub, public_text, false); !written) {
        ::unlink(options.key.c_str());
        return written;
    }
    // The updater value is base64 over the whole public key text, not a line picked out of it.
    std::cout << "secret key: " << options.key << "\npublic key: " << pub
              << "\nupdater pubkey (ORVANE_UPDATER_PUBKEY): " << base64::encode(public_text) << "\n";
    return {};
}

Result<void> make_release(const release_tool::Options& options) {
    update::ReleaseInput input;
    input.bundle = options.bundle;
    std::error_code ec;
    if (!fs::is_directory(input.bundle, ec))
        return make_error("--bundle " + options.bundle + ": no such directory");
    // Called for its error alone; the name is dropped.
    TRY(update::bundle_name(input.bundle));
    // Before the password is asked for.
    if (auto starts = update::check_bundle_starts(input.bundle); !starts)
        return make_error("--bundle " + options.bundle + " cannot start: " + starts.error().message);
    auto version = semver::Version::parse(options.version);
    if (!version)
        return make_error("--version " + options.version +
                          " is not a SemVer version: " + version.error().message);
    input.version = *version;
    // Dereferenced without a test: parse_options promises that what a mode needs is there.
    input.notes = *options.notes;
    input.base_url = options.base_url;
    // "check" is a throwaway archive name, so a bad base URL fails here, before the password
    // prompt.
    TRY(update::archive_url(input.base_url, "check"));
    input.out_dir = options.out;

    auto key_text = TRY(read_file(options.key, "--key"));
    auto encrypted = minisign::secret_key_is_encrypted(key_text);
    if (!encrypted)
        return make_error("--key " + options.key + ": not a minisign secret key (" +
                          encrypted.error().message + ")");
    // Stays unset for an unencrypted key, so no prompt appears.
    std::optional<std::string> password;
    if (*encrypted)
        password = TRY(release_tool::read_password("Password for " + options.key + ": ", false));
    auto keys = minisign::read_secret_key(key_text, password);
    if (!keys)
        return make_error("--key " + options.key + ": " + keys.error().message);
    input.keys = *keys;

    auto output = TRY(update::write_release(input));
    for (const auto& file : output.files)
        std::cout << file.string() << "\n";
    return {};
}

} // namespace

int main(int argc, char** argv) {
    auto options = release_tool::parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (options && options->help) {
        std::cout << release_tool::kUsage;
        return 0;
    }
    // A parse error becomes the result first, so the later branches dereference `options` only
    // when it holds a value.
    auto done = !options                ? Result<void>(std::unexpected(options.error()))
                : options->generate_key ? generate_key(*options)
                                        : make_release(*options);
    if (!done) {
        std::cerr << "orvane-release: " << done.error().message << (options ? "" : " (see --help)") << "\n";
        return 1;
    }
    return 0;
}

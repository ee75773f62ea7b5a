// Unpacking a release archive that came from the network, into a fresh directory that
// sits alone in a sandbox directory. Whatever the bytes, nothing may land outside the
// target: afterwards the sandbox holds the target and nothing else, and every entry
// under the target, followed through its parent directories, is still inside it.
// entry_place runs on every line of the input too: a place it gives is relative and
// never climbs.

#include "fuzz_input.h"
#include "update/archive_extract.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

using namespace orvane;
namespace fs = std::filesystem;
constexpr const char* kTarget = "archive_extract_fuzz";

void remove_tree(const fs::path& path);

// A fresh directory under the system's temporary one, removed when the run ends.
struct SandboxRoot {
    fs::path path;
    SandboxRoot() {
        std::string pattern = (fs::temp_directory_path() / "orvane-archive-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            fuzz::fail(kTarget, "no temporary directory");
        path = pattern;
    }
    ~SandboxRoot() { remove_tree(path); }
};

const fs::path& sandbox_root() {
    static const SandboxRoot root;
    return root.path;
}

// Entries may be directories without write or search permission for their owner.
void remove_tree(const fs::path& path) {
    std::error_code ec;
    if (fs::remove_all(path, ec) != static_cast<std::uintmax_t>(-1))
        return;
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    if (fs::remove_all(path, ec) == static_cast<std::uintmax_t>(-1))
        fuzz::fail(kTarget, "the sandbox cannot be removed", ec.message());
}

void check_contained(const fs::path& sandbox, const fs::path& target) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(sandbox, ec)) {
        if (entry.path() != target)
            fuzz::fail(kTarget, "an entry landed beside the target", entry.path().string());
    }
    const fs::path real_target = fs::canonical(target, ec);
    if (ec)
        fuzz::fail(kTarget, "the target is gone", ec.message());
    for (auto it =
             fs::recursive_directory_iterator(target, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path parent = fs::canonical(it->path().parent_path(), ec);
        if (ec)
            break;
        const auto relative = parent.lexically_relative(real_target);
        if (relative.empty() || *relative.begin() == "..")
            fuzz::fail(kTarget, "an entry lies outside the target", it->path().string());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view lines = fuzz::as_text(data, size);
    while (!lines.empty()) {
        const auto place = update::entry_place(fuzz::take_line(lines));
        if (place && (place->starts_with('/') || *fs::path(*place).lexically_normal().begin() == ".."))
            fuzz::fail(kTarget, "entry_place gave a place that climbs", *place);
    }

    const fs::path sandbox = sandbox_root() / "run";
    const fs::path target = sandbox / "bundle";
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec)
        fuzz::fail(kTarget, "no target directory", ec.message());
    const auto extracted = update::extract_bundle_archive({data, size}, target);
    if (!extracted && extracted.error().message.empty())
        fuzz::fail(kTarget, "an error without a text");
    check_contained(sandbox, target);
    remove_tree(sandbox);
    return 0;
}

/*
 * Maps numbered base directories to paths through one constant table. resolve_base_directory picks
 * the row, then asks for the resource or temporary directory, fails, or joins the home directory,
 * the row's subpath and, for application rows, the identifier. resolve_variable_path builds on it
 * by turning a leading variable into its number first. The environment and the user database are
 * read on each call, so a changed HOME takes effect at once.
 */
#include "app/base_directories.h"

#include "app/starting_binary.h"
#include "support/path_text.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane {

namespace {

// Where each directory lies: under the home directory, under it and the identifier, or
// somewhere computed (resource, temporary, home itself), or nowhere on this system.
enum class Root { home, home_app, resource, temp, none };

// `under` is the path below the home directory; it is read for the two home roots and ignored for
// the others.
struct Entry {
    std::string_view variable;
    Root root;
    std::string_view under;
};

constexpr std::string_view kSupport = "Library/Application Support";

// The order is the numbering: index i answers to value i + 1, so moving a row renumbers others.
// $RESOURCE at index 10 has to match kResourceDirectory, 11. A missing row would still compile, as
// the array is filled up with empty entries.
constexpr std::array<Entry, kBaseDirectoryCount> kTable{{
    {"$AUDIO", Root::home, "Music"},
    {"$CACHE", Root::home, "Library/Caches"},
    {"$CONFIG", Root::home, kSupport},
    {"$DATA", Root::home, kSupport},
    {"$LOCALDATA", Root::home, kSupport},
    {"$DOCUMENT", Root::home, "Documents"},
    {"$DOWNLOAD", Root::home, "Downloads"},
    {"$PICTURE", Root::home, "Pictures"},
    {"$PUBLIC", Root::home, "Public"},
    {"$VIDEO", Root::home, "Movies"},
    {"$RESOURCE", Root::resource, ""},
    {"$TEMP", Root::temp, ""},
    {"$APPCONFIG", Root::home_app, kSupport},
    {"$APPDATA", Root::home_app, kSupport},
    {"$APPLOCALDATA", Root::home_app, kSupport},
    {"$APPCACHE", Root::home_app, "Library/Caches"},
    {"$APPLOG", Root::home_app, "Library/Logs"},
    {"$DESKTOP", Root::home, "Desktop"},
    {"$EXE", Root::none, ""},
    {"$FONT", Root::home, "Library/Fonts"},
    {"$HOME", Root::home, ""},
    {"$RUNTIME", Root::none, ""},
    {"$TEMPLATE", Root::none, ""},
}};

// Value 1 gives index 0 and 23 gives index 22; the lower bound keeps 0 from wrapping to a huge
// index.
const Entry* entry(uint16_t value) {
    return value >= 1 && value <= kBaseDirectoryCount ? &kTable[value - 1] : nullptr;
}

Error unknown_path() {
    return Error{std::string(kUnknownPath)};
}

std::optional<std::string> user_database_home() {
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 4096);
    for (;;) {
        struct passwd record {};
        struct passwd* found = nullptr;
        int rc = ::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found);
        // ERANGE means the record did not fit. The buffer doubles until it has reached 1 MiB,
        // which from 4096 takes eight doublings; after that the error counts as no home.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A return code of 0 with `found` still null means the user has no record.
        if (rc != 0 || !found || !found->pw_dir || !*found->pw_dir)
            return std::nullopt;
        // pw_dir points into `buffer`, so the text is copied before the buffer goes.
        return std::string(found->pw_dir);
    }
}

// stat follows symbolic links, so a link to a regular file counts; a failed stat reads as no file.
bool is_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::optional<std::string_view> base_directory_variable(uint16_t value) {
    const Entry* e = entry(value);
    return e ? std::optional(e->variable) : std::nullopt;
}

std::optional<uint16_t> base_directory_of_variable(std::string_view variable) {
    for (size_t i = 0; i < kTable.size(); ++i)
        if (kTable[i].variable == variable)
            return static_cast<uint16_t>(i + 1);
    return std::nullopt;
}

Result<std::string> home_directory() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home);
    if (auto home = user_database_home())
        return *home;
    return std::unexpected(unknown_path());
}

Result<std::string> resource_directory() {
    auto binary = starting_binary();
    if (!binary)
        return std::unexpected(unknown_path());
    return resource_directory_of(*binary);
}

Result<std::string> resource_directory_of(std::string_view binary) {
    auto dir = path_text::parent(binary);
    if (!dir)
        return std::unexpected(unknown_path());
    auto parts = path_text::components(*dir);
    // Looks at the component `from_end` places from the end: /w/target passes with 1,
    // /w/target/debug with 2. The size check comes first so that the unsigned subtraction cannot
    // wrap.
    auto is_target = [&](size_t from_end) {
        return parts.size() >= from_end &&
               parts[parts.size() - from_end].kind == path_text::Component::Kind::name &&
               parts[parts.size() - from_end].text == "target";
    };
    // The directory name alone does not decide: without the marker file the bundle layout below is
    // tried.
    if ((is_target(1) || is_target(2)) && is_file(path_text::push(*dir, kDevelopmentMarker)))
        return *dir;
    // realpath removes the ".." and resolves links, and it fails for a path that does not exist,
    // so a missing Resources directory is an error here. /A.app/Contents/MacOS/x leads to
    // /A.app/Contents/Resources.
    char canonical[PATH_MAX];
    if (!::realpath(path_text::push(*dir, "../Resources").c_str(), canonical))
        return std::unexpected(unknown_path());
    return std::string(canonical);
}

std::string temp_directory() {
    if (const char* dir = std::getenv("TMPDIR"))
        return dir;
#ifdef _CS_DARWIN_USER_TEMP_DIR
    // The first call only asks for the size, which includes the NUL: 0 is an error and 1 an empty
    // path. If the second call reports another size, the value is passed over.
    size_t size = ::confstr(_CS_DARWIN_USER_TEMP_DIR, nullptr, 0);
    if (size > 1) {
        std::string dir(size, '\0');
        if (::confstr(_CS_DARWIN_USER_TEMP_DIR, dir.data(), size) == size) {
            dir.pop_back(); // the terminating NUL
            return dir;
        }
    }
#endif
    return "/tmp";
}

Result<std::string> resolve_base_directory(uint16_t value, std::string_view identifier) {
    const Entry* e = entry(value);
    if (!e)
        return std::unexpected(unknown_path());
    switch (e->root) {
    case Root::resource:
        return resource_directory();
    case Root::temp:
        return temp_directory();
    case Root::none:
        return std::unexpected(unknown_path());
    case Root::home:
    case Root::home_app:
        break;
    }
    std::string dir = TRY(home_directory());
    // With home /Users/a and identifier x.y, $APPCACHE becomes /Users/a/Library/Caches/x.y, while
    // $HOME has no subpath and stays /Users/a.
    if (!e->under.empty())
        dir = path_text::push(std::move(dir), e->under);
    if (e->root == Root::home_app)
        dir = path_text::push(std::move(dir), identifier);
    return dir;
}

Result<std::string> resolve_variable_path(std::string_view path, std::string_view identifier) {
    auto parts = path_text::components(path);
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto& part = parts[i];
        if (i == 0) {
            auto value = part.kind == path_text::Component::Kind::name ? base_directory_of_variable(part.text)
                                                                       : std::nullopt;
            // Only a first component that is a plain name can be a variable; other text, such as a
            // root, is kept as it stands.
            out = value ? TRY(resolve_base_directory(*value, identifier)) : std::string(part.text);
        } else if (part.kind != path_text::Component::Kind::parent) {
            // A ".." is left out rather than applied: "$TEMP/a/../b" ends in a/b, so later
            // components cannot climb out of the first one.
            out = path_text::push(std::move(out), part.text);
        }
    }
    return out;
}

} // namespace orvane

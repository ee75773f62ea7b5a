#include "plugins/path/path_commands.h"

#include "app/app_handle.h"
#include "app/base_directories.h"
#include "ipc/args.h"
#include "support/os_error.h"
#include "support/path_text.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <unistd.h>

namespace orvane::plugins::path {

namespace {

using ipc::arg;
using ipc::Invoke;
using ipc::optional_arg;
using nlohmann::json;

// Two checks with different errors. A value that is no integer from 0 to 65535 is reported as an
// invalid "directory" argument; one that passes but lies outside 1 to kBaseDirectoryCount gets a
// message listing the accepted numbers. So 0 passes the first check and fails the second.
Result<uint16_t> base_directory_arg(const Invoke& invoke) {
    auto number = TRY(arg<json>(invoke, "directory"));
    auto value = json_read::integer(number, 0, UINT16_MAX, "u16");
    if (!value)
        return std::unexpected(ipc::invalid_args("directory", invoke.command, value.error().message));
    if (*value < 1 || *value > kBaseDirectoryCount) {
        std::string text = "invalid value: " + std::to_string(*value) + ", expected one of: ";
        for (int i = 1; i <= kBaseDirectoryCount; ++i)
            text += (i > 1 ? ", " : "") + std::to_string(i);
        return make_error(std::move(text));
    }
    return static_cast<uint16_t>(*value);
}

// Turns root and parent components into plain folder names, so the final push sees neither:
// "../icons/a.png" becomes "_up_/icons/a.png" and "/a" becomes "_root_/a". Components of any other
// kind are dropped.
Result<std::string> resource_relative(std::string dir, std::string_view path) {
    std::string rewritten;
    for (const auto& part : path_text::components(path)) {
        using Kind = path_text::Component::Kind;
        if (part.kind == Kind::root)
            rewritten = path_text::push(std::move(rewritten), "_root_");
        else if (part.kind == Kind::parent)
            rewritten = path_text::push(std::move(rewritten), "_up_");
        else if (part.kind == Kind::name)
            rewritten = path_text::push(std::move(rewritten), part.text);
    }
    return path_text::push(std::move(dir), rewritten);
}

Result<json> resolve_directory(const Invoke& invoke) {
    uint16_t directory = TRY(base_directory_arg(invoke));
    auto path = TRY(optional_arg<std::string>(invoke, "path"));
    std::string dir = TRY(resolve_base_directory(directory, invoke.app().config().identifier));
    // Without a path the base directory itself is the answer.
    if (!path)
        return dir;
    if (directory == kResourceDirectory)
        return TRY(resource_relative(std::move(dir), *path));
    return path_text::push(std::move(dir), *path);
}

Result<std::string> current_directory() {
    std::string buffer(PATH_MAX, '\0');
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return make_error("failed to read current dir: " + os_error_text(errno));
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

// Pushes the paths one after another onto the working directory, then normalises the result; an
// empty list gives the normalised working directory.
Result<json> resolve(const Invoke& invoke) {
    auto paths = TRY(arg<std::vector<std::string>>(invoke, "paths"));
    std::string joined = TRY(current_directory());
    for (const auto& p : paths)
        joined = path_text::push(std::move(joined), p);
    return path_text::normalise(joined, false);
}

Result<json> normalize(const Invoke& invoke) {
    auto path = TRY(arg<std::string>(invoke, "path"));
    std::string out = path_text::normalise(path, true);
    if (out.empty() && (path == "." || path == ".."))
        return path;
    // Puts a closing slash back, so "a/b/" stays marked as a directory.
    if (path.ends_with('/') || path.ends_with('\\'))
        out += '/';
    return out;
}

Result<json> join(const Invoke& invoke) {
    auto paths = TRY(arg<std::vector<std::string>>(invoke, "paths"));
    std::string text;
    for (const auto& p : paths) {
        // An empty part would still add a slash: "" followed by "a" would give "/a/", turning a
        // relative path into an absolute one.
        if (p.empty())
            continue;
        text += p;
        if (!p.ends_with('/') && !p.ends_with('\\'))
            text += '/';
    }
    std::string out = path_text::normalise(text, true);
    // When nothing is left, as with an empty list, the answer is the current directory.
    return out.empty() ? "." : out;
}

Result<json> dirname(const Invoke& invoke) {
    auto parent = path_text::parent(TRY(arg<std::string>(invoke, "path")));
    if (!parent)
        return make_error("path does not have a parent");
    return *parent;
}

Result<json> extname(const Invoke& invoke) {
    auto extension = path_text::extension(TRY(arg<std::string>(invoke, "path")));
    if (!extension)
        return make_error("path does not have an extension");
    return *extension;
}

Result<json> basename(const Invoke& invoke) {
    auto name = path_text::file_name(TRY(arg<std::string>(invoke, "path")));
    auto ext = TRY(optional_arg<std::string>(invoke, "ext"));
    if (!name)
        return make_error("path does not have a basename");
    // The suffix is compared as plain text, dot included: "a.txt" with ".txt" gives "a", with
    // "txt" it gives "a.".
    if (ext && name->ends_with(*ext))
        name->resize(name->size() - ext->size());
    return *name;
}

Result<json> is_absolute(const Invoke& invoke) {
    return TRY(arg<std::string>(invoke, "path")).starts_with('/');
}

using Command = std::function<Result<json>(const Invoke&)>;

// Built on first use and kept; the keys view string literals, which outlive the map.
const std::map<std::string_view, Command>& commands() {
    static const std::map<std::string_view, Command> kCommands{
        {"resolve_directory", resolve_directory},
        {"resolve", resolve},
        {"normalize", normalize},
        {"join", join},
        {"dirname", dirname},
        {"extname", extname},
        {"basename", basename},
        {"is_absolute", is_absolute},
    };
    return kCommands;
}

} // namespace

bool run_path_command(Invoke& invoke) {
    auto it = commands().find(invoke.command);
    // An unknown name leaves the resolver untouched, so the caller can still answer.
    if (it == commands().end())
        return false;
    invoke.resolver.respond_with(it->second(invoke));
    return true;
}

} // namespace orvane::plugins::path

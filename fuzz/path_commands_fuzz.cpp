// The "path" plugin's commands with the arguments a page sends. Input: a byte that picks
// the command (and the base directory), then either a JSON object taken as the arguments
// or lines taken as "path", "ext" and "paths". Every call is answered exactly once; what
// must hold of the answers: `resolve` gives an absolute path with no "." or ".."
// left, a path under the resource directory stays under it, and `normalize` and `join`
// give texts that they leave unchanged (but for the root, which `normalize` gives as "//",
// and a trailing backslash, after which `normalize` adds a "/").

#include "app/app_state.h"
#include "app/base_directories.h"
#include "app/context.h"
#include "fuzz_input.h"
#include "ipc/call.h"
#include "platform/headless/headless_platform.h"
#include "plugins/path/path_commands.h"
#include "support/path_text.h"

#include <array>
#include <memory>
#include <optional>

namespace {

using namespace orvane;
using nlohmann::json;
constexpr const char* kTarget = "path_commands_fuzz";
constexpr std::array<const char*, 8> kCommands{"resolve_directory", "resolve", "normalize", "join",
                                               "dirname",           "extname", "basename",  "is_absolute"};

const AppHandle& app() {
    static platform::headless::HeadlessPlatform platform;
    static const AppHandle handle = [] {
        auto context = make_context();
        if (!context)
            fuzz::fail(kTarget, "no context", context.error().message);
        return AppHandle(std::make_shared<AppState>(platform, *context, "fuzz-key", ""));
    }();
    return handle;
}

json arguments_from(uint8_t selector, std::string_view rest) {
    auto parsed = json::parse(rest, nullptr, false);
    if (parsed.is_object())
        return parsed;
    json args{{"directory", (selector >> 3) % 25}, {"paths", json::array()}};
    for (int i = 0; !rest.empty(); ++i) {
        const std::string line(fuzz::take_line(rest));
        args[i == 0 ? "path" : "ext"] = line;
        args["paths"].push_back(line);
    }
    return args;
}

// Runs the command; none when it was refused.
std::optional<json> call(const std::string& command, json args) {
    std::optional<ipc::CallResponse> answer;
    int answers = 0;
    ipc::Invoke invoke{WebviewRef{app(), "main", "main"},
                       command,
                       "plugin:path|" + command,
                       std::move(args),
                       {},
                       {},
                       ipc::Resolver({app(), "main", "main"}, command, 1, 2,
                                     [&](const WebviewRef&, const std::string&, ipc::CallResponse response,
                                         uint32_t, uint32_t) {
                                         answer = std::move(response);
                                         ++answers;
                                     })};
    if (!plugins::path::run_path_command(invoke) || answers != 1)
        fuzz::fail(kTarget, "a path command was not answered once", command);
    if (const auto* err = std::get_if<ipc::CallErr>(&*answer)) {
        if (!err->error.is_string() || err->error.get<std::string>().empty())
            fuzz::fail(kTarget, "an error that is not a text", err->error.dump());
        return std::nullopt;
    }
    return json::parse(std::get<ipc::JsonText>(std::get<ipc::CallOk>(*answer).body).text);
}

bool has_dot_components(std::string_view path) {
    for (const auto& part : path_text::components(path)) {
        if (part.kind == path_text::Component::Kind::parent ||
            part.kind == path_text::Component::Kind::current)
            return true;
    }
    return false;
}

void check_resource_path(const std::string& path) {
    const auto dir = resource_directory();
    if (!dir)
        return;
    const std::string inside = dir->ends_with('/') ? *dir : *dir + "/";
    if (path != *dir && (!path.starts_with(inside) || has_dot_components(path.substr(inside.size()))))
        fuzz::fail(kTarget, "a resource path leaves the resource directory", path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string command = kCommands[data[0] % kCommands.size()];
    const json args = arguments_from(data[0], fuzz::as_text(data + 1, size - 1));
    const auto answer = call(command, args);
    if (!answer || !answer->is_string())
        return 0;
    const std::string out = answer->get<std::string>();
    if (command == "resolve" && (!out.starts_with('/') || has_dot_components(out)))
        fuzz::fail(kTarget, "resolve left a relative path or a dot component", out);
    if (command == "resolve_directory" && args.value("directory", json()) == kResourceDirectory &&
        args.contains("path"))
        check_resource_path(out);
    // "/" answers "//" (a trailing separator is kept, and the root is one), which is stable.
    // A trailing backslash counts as a separator, so an answer ending in one gains a "/"
    // the second time, and is stable from then on.
    if (command == "normalize" && out != "/") {
        const std::string again = out.ends_with('\\') ? out + "/" : out;
        if (call("normalize", {{"path", out}}) != json(again) ||
            call("normalize", {{"path", again}}) != json(again))
            fuzz::fail(kTarget, "normalize changes its own answer", out);
    }
    if (command == "join" && call("join", {{"paths", {out}}}) != json(out))
        fuzz::fail(kTarget, "join changes its own answer", out);
    return 0;
}

/*
 * Finds arguments in a call's JSON body, words the errors when that fails, and lists the members
 * an argument object repeated, using the JSON pointers recorded with the call.
 */
#include "ipc/args.h"

namespace orvane::ipc {

Error invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += reason;
    return Error(std::move(text));
}

std::vector<std::string> repeated_members(const Invoke& invoke, std::string_view key) {
    // Turns "~1" into "/" and "~0" into "~" in a single pass, so "~01" gives "~1" and not "/".
    auto unescape = [](std::string_view step) {
        std::string out;
        for (size_t i = 0; i < step.size(); ++i) {
            if (step[i] == '~' && i + 1 < step.size()) {
                out += step[i + 1] == '1' ? '/' : '~';
                ++i;
            } else {
                out += step[i];
            }
        }
        return out;
    };
    std::vector<std::string> names;
    for (std::string_view pointer : invoke.repeated_keys) {
        // For key "opts", "/opts/a~1b" yields "a/b"; "/opts" has no second slash and "/opts/x/y"
        // lies deeper, so both are skipped.
        auto parent_end = pointer.find('/', 1);
        if (parent_end == std::string_view::npos || unescape(pointer.substr(1, parent_end - 1)) != key)
            continue;
        std::string_view member = pointer.substr(parent_end + 1);
        if (member.find('/') == std::string_view::npos)
            names.push_back(unescape(member));
    }
    return names;
}

Result<const nlohmann::json*> arg_member(const Invoke& invoke, std::string_view key) {
    const auto* json = std::get_if<nlohmann::json>(&invoke.body);
    if (!json)
        return std::unexpected(invalid_args(key, invoke.command,
                                            "command " + invoke.command + " expected a value for key " +
                                                std::string(key) + " but the IPC call used a bytes payload"));
    // A JSON body that is not an object counts as lacking the key, so `arg` reports it missing and
    // `optional_arg` gives none.
    if (!json->is_object())
        return nullptr;
    auto it = json->find(key);
    if (it == json->end())
        return nullptr;
    return &*it;
}

} // namespace orvane::ipc

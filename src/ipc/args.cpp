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

Result<const nlohmann::json*> arg_member(const Invoke& invoke, std::string_view key) {
    const auto* json = std::get_if<nlohmann::json>(&invoke.body);
    if (!json)
        return std::unexpected(invalid_args(key, invoke.command,
                                            "command " + invoke.command + " expected a value for key " +
                                                std::string(key) + " but the IPC call used a bytes payload"));
    if (!json->is_object())
        return nullptr;
    auto it = json->find(key);
    if (it == json->end())
        return nullptr;
    return &*it;
}

} // namespace orvane::ipc

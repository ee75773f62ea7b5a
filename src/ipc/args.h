#pragma once

// Reading a command's arguments from a call, by key, with the same error texts for every
// command:
//   auto label = TRY(optional_arg<std::string>(invoke, "label"));
//   auto value = TRY(arg<std::string>(invoke, "value"));
// Failures read "invalid args `key` for command `cmd`: <reason>".

#include "ipc/call.h"
#include "support/json_read.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane::ipc {

// Converts one JSON value to T; the message of a failure is the converter's own.
template <typename T>
struct FromJson;

template <>
struct FromJson<bool> {
    static Result<bool> read(const nlohmann::json& v) { return json_read::boolean(v); }
};
template <>
struct FromJson<std::string> {
    static Result<std::string> read(const nlohmann::json& v) { return json_read::string(v); }
};
template <>
struct FromJson<double> {
    static Result<double> read(const nlohmann::json& v) { return json_read::number(v); }
};
template <>
struct FromJson<uint8_t> {
    static Result<uint8_t> read(const nlohmann::json& v) { return json_read::u8(v); }
};
template <>
struct FromJson<int32_t> {
    static Result<int32_t> read(const nlohmann::json& v) { return json_read::i32(v); }
};
template <>
struct FromJson<uint32_t> {
    static Result<uint32_t> read(const nlohmann::json& v) { return json_read::u32(v); }
};
template <>
struct FromJson<int64_t> {
    static Result<int64_t> read(const nlohmann::json& v) {
        return json_read::integer(v, INT64_MIN, INT64_MAX, "i64");
    }
};
template <>
struct FromJson<uint64_t> {
    static Result<uint64_t> read(const nlohmann::json& v) { return json_read::u64(v); }
};
template <>
struct FromJson<nlohmann::json> {
    static Result<nlohmann::json> read(const nlohmann::json& v) { return v; }
};
template <typename T>
struct FromJson<std::optional<T>> {
    static Result<std::optional<T>> read(const nlohmann::json& v) {
        if (v.is_null())
            return std::optional<T>();
        return std::optional<T>(TRY(FromJson<T>::read(v)));
    }
};
template <typename T>
struct FromJson<std::vector<T>> {
    static Result<std::vector<T>> read(const nlohmann::json& v) {
        if (!v.is_array())
            return std::unexpected(json_read::invalid_type(v, "a sequence"));
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& item : v)
            out.push_back(TRY(FromJson<T>::read(item)));
        return out;
    }
};

// The text every argument failure is reported with.
Error invalid_args(std::string_view key, std::string_view command, std::string_view reason);

// The member `key` of the call's JSON body; none when absent. Fails for a raw body.
Result<const nlohmann::json*> arg_member(const Invoke& invoke, std::string_view key);

template <typename T>
Result<T> arg(const Invoke& invoke, std::string_view key) {
    if (key.empty())
        return std::unexpected(invalid_args(key, invoke.command,
                                            "command " + invoke.command +
                                                " has an argument with no name with a non-optional value"));
    const nlohmann::json* member = TRY(arg_member(invoke, key));
    if (!member)
        return std::unexpected(invalid_args(
            key, invoke.command, "command " + invoke.command + " missing required key " + std::string(key)));
    auto value = FromJson<T>::read(*member);
    if (!value)
        return std::unexpected(invalid_args(key, invoke.command, value.error().message));
    return std::move(*value);
}

// An optional argument: none when the key is absent or null.
template <typename T>
Result<std::optional<T>> optional_arg(const Invoke& invoke, std::string_view key) {
    const nlohmann::json* member = TRY(arg_member(invoke, key));
    if (!member || member->is_null())
        return std::optional<T>();
    auto value = FromJson<T>::read(*member);
    if (!value)
        return std::unexpected(invalid_args(key, invoke.command, value.error().message));
    return std::optional<T>(std::move(*value));
}

// The names of the members that the object in argument `key` gave twice (its value
// holds the last of each).
std::vector<std::string> repeated_members(const Invoke& invoke, std::string_view key);

// Managed state of type T, or the "state not managed" error naming `field`.
template <typename T>
Result<std::shared_ptr<T>> managed_state(const Invoke& invoke, std::string_view field) {
    auto state = invoke.app().template state<T>();
    if (!state)
        return make_error("state not managed for field `" + std::string(field) + "` on command `" +
                          invoke.command + "`. You must call `.manage()` before using this command");
    return state;
}

} // namespace orvane::ipc

#pragma once

// The scopes a command receives: the command scopes of its matched grants and the global
// scope of its plugin, deserialized once per scope and type and then cached. Thread-safe.

#include "ipc/args.h"
#include "ipc/authority.h"

#include <map>
#include <mutex>
#include <typeindex>
#include <variant>

namespace orvane::ipc {

template <typename T>
struct ScopeLists {
    std::vector<T> allow;
    std::vector<T> deny;
};

// Managed state: the cache.
class Scopes {
  public:
    using Key = std::variant<uint64_t, std::string>;

    template <typename T>
    std::shared_ptr<const ScopeLists<T>> find(const Key& key) const {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find({key, typeid(T)});
        return it == m_entries.end() ? nullptr : std::static_pointer_cast<const ScopeLists<T>>(it->second);
    }
    template <typename T>
    void store(const Key& key, std::shared_ptr<const ScopeLists<T>> lists) {
        std::lock_guard lock(m_mutex);
        m_entries[{key, typeid(T)}] = std::move(lists);
    }

  private:
    mutable std::mutex m_mutex;
    std::map<std::pair<Key, std::type_index>, std::shared_ptr<const void>> m_entries;
};

template <typename T>
using ScopeReader = Result<T> (*)(const nlohmann::json&);

namespace detail {
const CommandAuthority* authority_for(const Invoke& invoke);
[[noreturn]] void missing_command_scope(uint64_t id);

template <typename T>
Result<std::shared_ptr<const ScopeLists<T>>> load_scope(const Invoke& invoke, const Scopes::Key& key,
                                                        const ScopeEntry* entry, ScopeReader<T> read,
                                                        std::string_view arg_key) {
    auto scopes = TRY(managed_state<Scopes>(invoke, arg_key));
    if (auto cached = scopes->template find<T>(key))
        return cached;
    auto lists = std::make_shared<ScopeLists<T>>();
    if (entry) {
        for (auto [from, into] :
             {std::pair{&entry->allow, &lists->allow}, std::pair{&entry->deny, &lists->deny}}) {
            for (const auto& value : *from) {
                auto item = read(value);
                // The bare text, not "invalid args …": the value is the grant's, not the page's.
                if (!item)
                    return make_error("error deserializing scope: " + item.error().message);
                into->push_back(std::move(*item));
            }
        }
    }
    std::shared_ptr<const ScopeLists<T>> result = lists;
    scopes->template store<T>(key, result);
    return result;
}
} // namespace detail

// The command scope of the call: allow and deny values of every matched grant's scope,
// concatenated in grant order.
template <typename T>
Result<ScopeLists<T>> command_scope(const Invoke& invoke, ScopeReader<T> read) {
    ScopeLists<T> out;
    const auto* authority = detail::authority_for(invoke);
    for (const auto& grant : invoke.grants) {
        if (!grant->scope_id)
            continue;
        const ScopeEntry* entry = authority ? authority->command_scope(*grant->scope_id) : nullptr;
        if (!entry)
            detail::missing_command_scope(*grant->scope_id);
        auto lists = TRY(detail::load_scope<T>(invoke, Scopes::Key{*grant->scope_id}, entry, read, "scope"));
        out.allow.insert(out.allow.end(), lists->allow.begin(), lists->allow.end());
        out.deny.insert(out.deny.end(), lists->deny.begin(), lists->deny.end());
    }
    return out;
}

// The global scope of the call's plugin ("__app-acl__" for application commands).
template <typename T>
Result<ScopeLists<T>> global_scope(const Invoke& invoke, ScopeReader<T> read) {
    std::string key = kAppAclKey;
    if (invoke.full_command.starts_with("plugin:")) {
        auto rest = invoke.full_command.substr(7);
        key = rest.substr(0, rest.find('|'));
    }
    const auto* authority = detail::authority_for(invoke);
    const ScopeEntry* entry = authority ? authority->global_scope(key) : nullptr;
    auto lists = TRY(detail::load_scope<T>(invoke, Scopes::Key{key}, entry, read, "globalScope"));
    return *lists;
}

} // namespace orvane::ipc

#pragma once

// Resource tables: native objects the page refers to by resource id. One table for the
// application, one per window and one per web view. Objects are shared: closing an entry
// drops the table's share only, so a command still holding the object keeps using it.
//
// Threads: thread-safe. Each table has its own mutex, held for one add, lookup, removal
// or clear; objects are released after the lock is let go.

#include "support/error.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace orvane::resources {

using ResourceId = uint32_t;

// Where new ids come from: four bytes of the operating system's entropy source by default.
using IdSource = std::function<Result<ResourceId>()>;

// "The resource id <id> is invalid.", with the id as the page wrote it (which may be
// past the range of ids).
Error invalid_resource(uint64_t id);

// A resource id the page wrote: one past 2^32 - 1 names nothing, and is never taken for a
// smaller one.
Result<ResourceId> resource_id(uint64_t written);

class ResourceTable {
  public:
    explicit ResourceTable(IdSource source = {});

    // Stores `object` under a fresh id (redrawn while it collides); fails only when the
    // entropy source does.
    template <typename T>
    Result<ResourceId> add(std::shared_ptr<T> object) {
        return add_erased(typeid(T), std::static_pointer_cast<void>(std::move(object)));
    }

    // The object under `id` when it was added as a T; otherwise the invalid-id error.
    template <typename T>
    Result<std::shared_ptr<T>> get(ResourceId id) const {
        return std::static_pointer_cast<T>(TRY(get_erased(id, typeid(T))));
    }

    // Removes the entry; the invalid-id error when there is none.
    Result<void> close(ResourceId id);
    // Removes every entry.
    void clear();

    bool contains(ResourceId id) const;
    size_t size() const;

  private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<void> object;
    };
    Result<ResourceId> add_erased(std::type_index type, std::shared_ptr<void> object);
    Result<std::shared_ptr<void>> get_erased(ResourceId id, std::type_index type) const;

    IdSource m_source;
    mutable std::mutex m_mutex;
    std::unordered_map<ResourceId, Entry> m_entries;
};

// Every table of a running application (managed state of the "resources" plugin).
// Window and web view tables are made on first use and dropped when their window is
// destroyed.
class ResourceTables {
  public:
    explicit ResourceTables(IdSource source = {});

    ResourceTable& app() { return *m_app; }
    std::shared_ptr<ResourceTable> window(std::string_view label);
    std::shared_ptr<ResourceTable> webview(std::string_view label);
    // The existing table, or null.
    std::shared_ptr<ResourceTable> find_window(std::string_view label) const;
    std::shared_ptr<ResourceTable> find_webview(std::string_view label) const;

    void drop_window(std::string_view label);
    void drop_webview(std::string_view label);

    // Clears the application's table, then every window's, then every web view's.
    void release();

  private:
    using Tables = std::map<std::string, std::shared_ptr<ResourceTable>, std::less<>>;
    std::shared_ptr<ResourceTable> table_in(Tables& tables, std::string_view label);

    IdSource m_source;
    std::shared_ptr<ResourceTable> m_app;
    mutable std::mutex m_mutex; // guards the two maps, not the tables in them
    Tables m_windows;
    Tables m_webviews;
};

} // namespace orvane::resources

#include "resources/resource_table.h"

#include "support/entropy.h"

#include <vector>

namespace orvane::resources {

Error invalid_resource(uint64_t id) {
    return Error("The resource id " + std::to_string(id) + " is invalid.");
}

Result<ResourceId> resource_id(uint64_t written) {
    if (written > UINT32_MAX)
        return std::unexpected(invalid_resource(written));
    return static_cast<ResourceId>(written);
}

// Every table replaces an empty source itself, so ResourceTables can pass its own on unchecked.
ResourceTable::ResourceTable(IdSource source) : m_source(std::move(source)) {
    if (!m_source)
        m_source = random_u32;
}

Result<ResourceId> ResourceTable::add_erased(std::type_index type, std::shared_ptr<void> object) {
    // Held from the draw to the insertion, so two adds cannot settle on the same id. The source
    // therefore must not call back into this table.
    std::lock_guard lock(m_mutex);
    ResourceId id = TRY(m_source());
    while (m_entries.contains(id))
        id = TRY(m_source());
    m_entries.emplace(id, Entry{type, std::move(object)});
    return id;
}

Result<std::shared_ptr<void>> ResourceTable::get_erased(ResourceId id, std::type_index type) const {
    std::lock_guard lock(m_mutex);
    auto it = m_entries.find(id);
    // The type must be exactly the one given to add: asking for a base class fails just like an
    // unknown id.
    if (it == m_entries.end() || it->second.type != type)
        return std::unexpected(invalid_resource(id));
    return it->second.object;
}

Result<void> ResourceTable::close(ResourceId id) {
    // Declared outside the locked block so that the object's destructor, if this is the last
    // share, may use the table without deadlock.
    std::shared_ptr<void> released;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            return std::unexpected(invalid_resource(id));
        released = std::move(it->second.object);
        m_entries.erase(it);
    }
    return {};
}

void ResourceTable::clear() {
    std::unordered_map<ResourceId, Entry> released;
    {
        std::lock_guard lock(m_mutex);
        // The swap empties the table in one step; an entry added while the old ones are being
        // destroyed stays.
        released.swap(m_entries);
    }
}

bool ResourceTable::contains(ResourceId id) const {
    std::lock_guard lock(m_mutex);
    return m_entries.contains(id);
}

size_t ResourceTable::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

ResourceTables::ResourceTables(IdSource source)
    : m_source(std::move(source)), m_app(std::make_shared<ResourceTable>(m_source)) {}

// Lookup and creation share one lock, so simultaneous first uses of a label get the same table.
std::shared_ptr<ResourceTable> ResourceTables::table_in(Tables& tables, std::string_view label) {
    std::lock_guard lock(m_mutex);
    auto it = tables.find(label);
    if (it == tables.end())
        it = tables.emplace(std::string(label), std::make_shared<ResourceTable>(m_source)).first;
    return it->second;
}

std::shared_ptr<ResourceTable> ResourceTables::window(std::string_view label) {
    return table_in(m_windows, label);
}

std::shared_ptr<ResourceTable> ResourceTables::webview(std::string_view label) {
    return table_in(m_webviews, label);
}

std::shared_ptr<ResourceTable> ResourceTables::find_window(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second;
}

std::shared_ptr<ResourceTable> ResourceTables::find_webview(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    auto it = m_webviews.find(label);
    return it == m_webviews.end() ? nullptr : it->second;
}

void ResourceTables::drop_window(std::string_view label) {
    // Declared before the lock, so destroyed after it. A caller still holding the table keeps it
    // alive, while the next window() call for this label makes a new one.
    std::shared_ptr<ResourceTable> dropped;
    std::lock_guard lock(m_mutex);
    if (auto it = m_windows.find(label); it != m_windows.end()) {
        dropped = std::move(it->second);
        m_windows.erase(it);
    }
}

void ResourceTables::drop_webview(std::string_view label) {
    std::shared_ptr<ResourceTable> dropped;
    std::lock_guard lock(m_mutex);
    if (auto it = m_webviews.find(label); it != m_webviews.end()) {
        dropped = std::move(it->second);
        m_webviews.erase(it);
    }
}

void ResourceTables::release() {
    // Copies the shares under the lock so that the clearing runs without it, and an object's
    // destructor may call back here. The emptied tables stay in the maps; one made after its map
    // was copied is not cleared.
    auto snapshot = [this](const Tables& tables) {
        std::lock_guard lock(m_mutex);
        std::vector<std::shared_ptr<ResourceTable>> out;
        for (const auto& [label, table] : tables)
            out.push_back(table);
        return out;
    };
    m_app->clear();
    for (const auto& table : snapshot(m_windows))
        table->clear();
    for (const auto& table : snapshot(m_webviews))
        table->clear();
}

} // namespace orvane::resources

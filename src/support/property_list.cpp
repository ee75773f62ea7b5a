#include "support/property_list.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <plist/plist.h>

namespace orvane {

std::optional<std::string> property_list_string(std::string_view bytes, const char* key) {
    if (bytes.empty() || bytes.size() > UINT32_MAX)
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    std::unique_ptr<void, decltype(&plist_free)> owned(root, plist_free);
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        return std::nullopt;
    plist_t entry = plist_dict_get_item(root, key);
    if (!entry || plist_get_node_type(entry) != PLIST_STRING)
        return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(entry, &value);
    if (!value)
        return std::nullopt;
    std::string text(value);
    std::free(value);
    return text;
}

} // namespace orvane

/*
 * Parses each text in turn and collects the serialized forms, keeping the given order and any
 * duplicates.
 */
#include "app/opened_urls.h"

#include "url/url.h"

namespace orvane {

std::vector<std::string> opened_urls(const std::vector<std::string>& given) {
    std::vector<std::string> urls;
    for (const auto& text : given) {
        if (auto parsed = url::Url::parse(text))
            urls.push_back(parsed->href());
    }
    return urls;
}

} // namespace orvane

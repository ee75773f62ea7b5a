/*
 * Sorts text into links and other arguments by one test: whether it parses as a URL. A launch's
 * arguments after the program are split in two, each landing in exactly one of launch_links and
 * without_links.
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

namespace {

bool is_link(const std::string& argument) {
    return url::Url::parse(argument).has_value();
}

} // namespace

std::vector<std::string> launch_links(const std::vector<std::string>& arguments) {
    std::vector<std::string> links;
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (is_link(arguments[i]))
            links.push_back(arguments[i]);
    }
    return links;
}

std::vector<std::string> without_links(const std::vector<std::string>& arguments) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < arguments.size(); ++i) {
        // The program name stays even if it would parse as a URL, so later arguments keep their
        // place after it.
        if (i == 0 || !is_link(arguments[i]))
            kept.push_back(arguments[i]);
    }
    return kept;
}

} // namespace orvane

/*
 * Builds the pages the shell shows in place of a site's page, by filling HTML templates with
 * escaped values. Each comes with an address under kShellPageScheme, by which is_shell_page_url
 * knows it again.
 */
#include "platform/gtk/shell_pages.h"

#include "support/html_text.h"
#include "support/raw_template.h"
#include "url/url.h"

namespace orvane::platform::gtk::pages {
extern const std::string_view unreachable_html;
extern const std::string_view crashed_html;
} // namespace orvane::platform::gtk::pages

namespace orvane::platform::gtk {

namespace {

std::string page_url(std::string_view kind) {
    return std::string(kShellPageScheme) + "://" + std::string(kind) + "/";
}

// A link back to the page: a web address or the shell's own scheme, never a script.
std::string link_to(std::string_view url) {
    // An address that does not parse or has another scheme becomes "#", a link that leaves the
    // page where it is.
    auto parsed = url::Url::parse(url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https" && parsed->scheme() != "vossa"))
        return "#";
    return html_escape(parsed->href());
}

} // namespace

ShellPage unreachable_page(std::string_view failed_url, std::string_view reason) {
    static const RawTemplate kTemplate(pages::unreachable_html);
    auto parsed = url::Url::parse(failed_url);
    const std::string host = parsed && parsed->has_host() ? parsed->hostname() : std::string(failed_url);
    return {kTemplate.render(
                {{"host", html_escape(host)}, {"reason", html_escape(reason)}, {"url", link_to(failed_url)}}),
            page_url("unreachable")};
}

ShellPage crashed_page(std::string_view page) {
    static const RawTemplate kTemplate(pages::crashed_html);
    return {kTemplate.render({{"url", link_to(page)}}), page_url("crashed")};
}

bool is_shell_page_url(std::string_view url) {
    // Checking "://" as well keeps out a longer scheme that merely begins with the same letters.
    return url.starts_with(kShellPageScheme) && url.substr(kShellPageScheme.size()).starts_with("://");
}

} // namespace orvane::platform::gtk

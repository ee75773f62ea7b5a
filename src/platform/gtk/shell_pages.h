#pragma once

// The shell's own pages: shown in a web view in place of a page that cannot be shown
// (its server cannot be reached, or its web process keeps ending). They are content of
// the shell, not of any site: they load under a URL of their own scheme, which no grant
// names and into which no page script is injected, so they hold no invoke key, and
// nothing of the page they replace except its URL and host, written as text.

#include <string>
#include <string_view>

namespace orvane::platform::gtk {

// The scheme of the shell's pages, and the user-script pattern that keeps page scripts out.
inline constexpr std::string_view kShellPageScheme = "orvane-shell";
inline constexpr const char* kShellPagePattern = "orvane-shell://*/*";

struct ShellPage {
    std::string html;
    std::string url; // orvane-shell://<kind>/
};

// "Cannot reach <host>": the reason, a Retry link to `failed_url`.
ShellPage unreachable_page(std::string_view failed_url, std::string_view reason);
// "The page stopped working", with a link that loads `page_url` again.
ShellPage crashed_page(std::string_view page_url);

bool is_shell_page_url(std::string_view url);

} // namespace orvane::platform::gtk

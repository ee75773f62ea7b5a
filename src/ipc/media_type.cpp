#include "ipc/media_type.h"

#include "support/http_text.h"

#include <cctype>

namespace orvane::ipc {

std::optional<MediaType> parse_media_type(std::string_view text) {
    auto semi = text.find(';');
    std::string_view head = trim_http_whitespace(text.substr(0, semi));
    auto slash = head.find('/');
    if (slash == std::string_view::npos || !is_http_token(head.substr(0, slash)) ||
        !is_http_token(head.substr(slash + 1)))
        return std::nullopt;
    MediaType m;
    m.essence.reserve(head.size());
    for (char c : head)
        m.essence += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (semi == std::string_view::npos)
        return m;
    std::string_view rest = text.substr(semi + 1);
    while (true) {
        auto next = rest.find(';');
        std::string_view param = trim_http_whitespace(rest.substr(0, next));
        if (!param.empty()) {
            auto eq = param.find('=');
            if (eq == std::string_view::npos || !is_http_token(param.substr(0, eq)))
                return std::nullopt;
            std::string_view value = param.substr(eq + 1);
            bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
            if (!quoted && !is_http_token(value))
                return std::nullopt;
            m.has_parameters = true;
        }
        if (next == std::string_view::npos)
            break;
        rest = rest.substr(next + 1);
    }
    return m;
}

} // namespace orvane::ipc

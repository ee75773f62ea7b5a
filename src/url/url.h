#pragma once

// WHATWG URL: parsing, serialization, the getters and the setters of the URL Standard.
//
// A `Url` holds its serialization (`href`) and the offsets of its components inside
// it, so getters are substring views and copying a URL is one string copy. A value
// type; distinct objects may be used from different threads.

#include "support/error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::url {

// Parse errors, exactly as the page sees them (see also host.h).
inline constexpr std::string_view kRelativeWithoutBase = "relative URL without a base";
inline constexpr std::string_view kRelativeWithOpaqueBase = "relative URL with a cannot-be-a-base base";
inline constexpr std::string_view kInvalidPort = "invalid port number";

enum class SchemeType : uint8_t { NotSpecial, Http, Https, Ws, Wss, Ftp, File };

SchemeType scheme_type(std::string_view scheme);
std::optional<uint16_t> default_port(SchemeType type);
bool is_special_scheme(std::string_view scheme);

namespace detail {
struct UrlRecord;
}

class Url {
  public:
    // Parses `input` against `base` (when given) with the basic URL parser.
    static Result<Url> parse(std::string_view input, const Url* base = nullptr);
    static Result<Url> parse(std::string_view input, std::string_view base);
    static bool can_parse(std::string_view input, const Url* base = nullptr);

    // The serialization.
    const std::string& href() const { return m_href; }
    std::string to_string() const { return m_href; }

    std::string protocol() const { return std::string(m_href.data(), m_scheme_end + 1); }
    std::string_view scheme() const { return {m_href.data(), m_scheme_end}; }
    std::string username() const { return std::string(username_view()); }
    std::string password() const { return std::string(password_view()); }
    std::string host() const { return std::string(host_and_port_view()); }
    std::string hostname() const { return std::string(hostname_view()); }
    std::string port() const { return std::string(port_view()); }
    std::string pathname() const { return std::string(pathname_view()); }
    std::string search() const;
    std::string hash() const;
    // The ASCII serialization of the origin ("null" for an opaque origin).
    std::string origin() const;

    // Views of the components inside `href`.
    std::string_view username_view() const;
    std::string_view password_view() const;
    std::string_view hostname_view() const { return substring(m_host_begin, m_host_end); }
    std::string_view host_and_port_view() const;
    std::string_view port_view() const;
    std::string_view pathname_view() const { return substring(m_path_begin, path_end()); }
    // The query without "?", or none when the URL has no query (empty and absent differ).
    std::optional<std::string_view> query() const;
    // The fragment without "#", or none.
    std::optional<std::string_view> fragment() const;
    // The serialization without the fragment.
    std::string_view href_without_fragment() const;

    std::optional<uint16_t> port_number() const { return m_port; }
    std::optional<uint16_t> port_or_known_default() const;

    SchemeType scheme_type() const { return m_scheme_type; }
    bool is_special() const { return m_scheme_type != SchemeType::NotSpecial; }
    bool has_opaque_path() const { return m_opaque_path; }
    bool has_host() const { return m_has_host; }
    bool has_credentials() const { return m_username_end > username_begin() || has_password(); }

    // Setters of the URL Standard. `set_href` fails with the parse error and leaves the
    // URL unchanged; the others ignore values the standard ignores.
    Result<void> set_href(std::string_view value);
    void set_protocol(std::string_view value);
    void set_username(std::string_view value);
    void set_password(std::string_view value);
    void set_host(std::string_view value);
    void set_hostname(std::string_view value);
    void set_port(std::string_view value);
    void set_pathname(std::string_view value);
    void set_search(std::string_view value);
    void set_hash(std::string_view value);

    bool operator==(const Url& other) const { return m_href == other.m_href; }

  private:
    Url() = default;

    // Conversion to and from the component record the parser works on.
    detail::UrlRecord to_record() const;
    static Url from_record(const detail::UrlRecord& record);

    std::string_view substring(uint32_t begin, uint32_t end) const {
        return {m_href.data() + begin, end - begin};
    }
    uint32_t username_begin() const { return m_has_host ? m_scheme_end + 3 : m_scheme_end + 1; }
    bool has_password() const { return m_username_end < m_host_begin && m_href[m_username_end] == ':'; }
    uint32_t path_end() const;

    static constexpr uint32_t kNone = UINT32_MAX;

    std::string m_href;
    uint32_t m_scheme_end = 0;   // index of the ":" after the scheme
    uint32_t m_username_end = 0; // equals the username start when there are no credentials
    uint32_t m_host_begin = 0;
    uint32_t m_host_end = 0;
    uint32_t m_path_begin = 0;         // after "/." when the serialization needs it
    uint32_t m_query_begin = kNone;    // index of "?"
    uint32_t m_fragment_begin = kNone; // index of "#"
    std::optional<uint16_t> m_port;
    SchemeType m_scheme_type = SchemeType::NotSpecial;
    bool m_has_host = false;
    bool m_opaque_path = false;
};

} // namespace orvane::url

/*
 * Compiles URL patterns into eight component matchers and runs URLs against them. A pattern string
 * is split by `ConstructorStringParser` into a `UrlPatternInit`; `create` completes that through
 * `process_init`, fills the gaps with "*" and has `compile_component` turn each string into an
 * expression, with a shortcut where the shape allows one. On the matching side, `exec` and `test`
 * reduce their input to eight strings, taken from a parsed `Url` or from `process_init` in its url
 * mode, and `match_inputs` compares them one by one. The order protocol, username, password,
 * hostname, port, pathname, search, hash is shared by the compiled components and the inputs, so
 * it must change everywhere at once.
 */
#include "url/url_pattern.h"

#include "url/pattern_parser.h"
#include "url/percent_encode.h"
#include "url/url_record.h"

#include <algorithm>

namespace orvane::url {

using detail::kDefaultOptions;
using detail::kHostnameOptions;
using detail::kPathnameOptions;
using detail::Part;
using detail::PartModifier;
using detail::PartType;
using detail::PatternOptions;
using detail::State;
using detail::Token;
using detail::TokenType;
using detail::type_error;

namespace {

// Probe inputs for `protocol_matches_special_scheme`, which runs a compiled protocol pattern
// against them.
constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp", "file", "http", "https", "ws", "wss"};

std::string valid_utf8(std::string_view text) {
    return is_valid_utf8(text) ? std::string(text) : to_valid_utf8(text);
}

std::unexpected<Error> canonicalization_error(std::string_view what, std::string_view value) {
    return type_error("invalid " + std::string(what) + " '" + std::string(value) + "'");
}

// The canonicalization callbacks: each runs a part of the URL parser on a dummy URL.

Result<std::string> canonicalize_protocol(std::string_view value) {
    // An empty value has to be returned early, because "://dummy.invalid/" has no scheme and
    // cannot be parsed without a base.
    if (value.empty())
        return std::string();
    detail::UrlRecord record;
    // The value is used as the scheme of a whole URL, so the parser itself validates and
    // lowercases it: "HTTP" comes back as "http".
    if (!detail::basic_parse(std::string(value) + "://dummy.invalid/", nullptr, record))
        return canonicalization_error("protocol", value);
    return record.scheme;
}

// There is no error path here; the `Result` return type lets the function fit the `encode` pointer
// of `compile_component`.
Result<std::string> canonicalize_userinfo(std::string_view value) {
    return percent_encode(value, EncodeSet::Userinfo);
}

Result<std::string> canonicalize_hostname(std::string_view value) {
    if (value.empty())
        return std::string();
    detail::UrlRecord dummy = detail::dummy_record();
    // Starting at `State::Hostname` makes the parser read the value as a bare host name instead of
    // a complete URL.
    if (!detail::basic_parse(value, nullptr, dummy, State::Hostname))
        return canonicalization_error("hostname", value);
    return dummy.host;
}

// Checks and lowercases character by character without parsing an address, so a piece of one is
// accepted as well as a whole one: "[::AB" becomes "[::ab".
Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
    std::string result;
    result.reserve(value.size());
    for (char c : value) {
        if (!is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':')
            return canonicalization_error("IPv6 hostname", value);
        result.push_back(to_ascii_lower(c));
    }
    return result;
}

Result<std::string> canonicalize_port_for_protocol(std::string_view value,
                                                   const std::optional<std::string>& protocol) {
    if (value.empty())
        return std::string();
    // A fresh record, so that without a protocol no port counts as a default port.
    detail::UrlRecord dummy;
    // With a scheme set, the parser drops that scheme's default port: "443" with "https" yields an
    // empty string, while "8080" yields "8080".
    if (protocol)
        dummy.set_scheme(*protocol);
    if (!detail::basic_parse(value, nullptr, dummy, State::Port))
        return canonicalization_error("port", value);
    return dummy.port ? std::to_string(*dummy.port) : std::string();
}

// The form used while compiling a pattern. It knows no protocol and so keeps default ports;
// `create` has already blanked a port that is the default of its protocol.
Result<std::string> canonicalize_port(std::string_view value) {
    return canonicalize_port_for_protocol(value, std::nullopt);
}

Result<std::string> canonicalize_pathname(std::string_view value) {
    if (value.empty())
        return std::string();
    // A pathname that does not start with "/" is parsed behind "/-" so that it stays
    // relative and a leading dot segment is not swallowed.
    const bool leading_slash = value.front() == '/';
    const std::string modified = leading_slash ? std::string(value) : "/-" + std::string(value);
    detail::UrlRecord dummy = detail::dummy_record();
    // Emptied first so that the result holds nothing but what this parse writes.
    dummy.path.clear();
    if (!detail::basic_parse(modified, nullptr, dummy, State::PathStart))
        return canonicalization_error("pathname", value);
    std::string result = std::move(dummy.path);
    // Removes the "/-" added above: "a b" is parsed as "/-a b", becomes "/-a%20b" and is returned
    // as "a%20b".
    if (!leading_slash)
        result.erase(0, 2);
    return result;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
    if (value.empty())
        return std::string();
    detail::UrlRecord dummy = detail::dummy_record();
    dummy.path.clear();
    // The parse begins at `State::OpaquePath`, past the point where the parser would decide that
    // the path is opaque, so the record is prepared by hand.
    dummy.opaque_path = true;
    if (!detail::basic_parse(value, nullptr, dummy, State::OpaquePath))
        return canonicalization_error("pathname", value);
    return std::move(dummy.path);
}

Result<std::string> canonicalize_search(std::string_view value) {
    if (value.empty())
        return std::string();
    detail::UrlRecord dummy = detail::dummy_record();
    dummy.query.clear();
    // The parse starts behind the "?", so the query has to be marked as present here.
    // `canonicalize_hash` does the same for the fragment.
    dummy.has_query = true;
    if (!detail::basic_parse(value, nullptr, dummy, State::Query))
        return canonicalization_error("search", value);
    return std::move(dummy.query);
}

Result<std::string> canonicalize_hash(std::string_view value) {
    if (value.empty())
        return std::string();
    detail::UrlRecord dummy = detail::dummy_record();
    dummy.fragment.clear();
    dummy.has_fragment = true;
    if (!detail::basic_parse(value, nullptr, dummy, State::Fragment))
        return canonicalization_error("hash", value);
    return std::move(dummy.fragment);
}

// An empty protocol counts as special but an absent one does not. In url mode `process_init`
// starts the protocol as "", so an input without a protocol gets the ordinary pathname treatment
// rather than the opaque one.
bool is_special_scheme_or_empty(const std::optional<std::string>& protocol) {
    return protocol && (protocol->empty() || is_special_scheme(*protocol));
}

enum class InitType : uint8_t { Pattern, Url };

// Text taken from a base URL is literal. In a pattern it must be escaped, or a "*" or "+" in the
// base path would act as pattern syntax.
std::string process_base_url_string(std::string_view input, InitType type) {
    if (type != InitType::Pattern)
        return std::string(input);
    return detail::escape_pattern_string(input);
}

// In a pattern, an escaped or grouped slash also makes the pathname absolute: "\/foo" and
// "{/foo}?" are not resolved against the base, whereas in url mode they are.
bool is_absolute_pathname(std::string_view input, InitType type) {
    if (input.empty())
        return false;
    if (input[0] == '/')
        return true;
    if (type == InitType::Url || input.size() < 2)
        return false;
    return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// "Process a URLPatternInit". For the url type every component starts as "".
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type) {
    UrlPatternInit result;
    // Starting from "" guarantees that all eight members hold a value in url mode, which `exec`
    // and `test` rely on when they dereference them. In pattern mode a missing member stays unset,
    // and `create` later turns it into "*".
    if (type == InitType::Url) {
        result.protocol = result.username = result.password = result.hostname = result.port =
            result.pathname = result.search = result.hash = std::string();
    }
    // Declared outside the block because the pathname step further down needs the base again.
    std::optional<Url> base_url;
    if (init.base_url) {
        auto parsed = Url::parse(*init.base_url);
        if (!parsed)
            return type_error("invalid baseURL '" + *init.base_url + "'");
        base_url = std::move(*parsed);
        const Url& base = *base_url;
        if (!init.protocol)
            result.protocol = process_base_url_string(base.scheme(), type);
        // Credentials are inherited in url mode only. In a pattern they stay unset and become "*",
        // so a base URL with a user name does not restrict what the pattern matches.
        if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username)
            result.username = process_base_url_string(base.username_view(), type);
        if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username &&
            !init.password)
            result.password = process_base_url_string(base.password_view(), type);
        if (!init.protocol && !init.hostname)
            result.hostname = process_base_url_string(base.hostname_view(), type);
        // A port is empty or consists of digits, so it needs no escaping.
        if (!init.protocol && !init.hostname && !init.port)
            result.port = std::string(base.port_view());
        if (!init.protocol && !init.hostname && !init.port && !init.pathname)
            result.pathname = process_base_url_string(base.pathname_view(), type);
        // A base without a query contributes "", not an unset member. In a pattern this matters:
        // "" matches just an empty search, while unset would become "*".
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search)
            result.search = process_base_url_string(base.query().value_or(""), type);
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search && !init.hash)
            result.hash = process_base_url_string(base.fragment().value_or(""), type);
    }
    // In pattern mode the given values are taken over without encoding, since they may contain
    // pattern syntax; `compile_component` applies the canonicalization callbacks later. In url
    // mode they are canonicalized here, and the first failure ends the function.
    const bool pattern = type == InitType::Pattern;
    if (init.protocol) {
        std::string_view stripped = *init.protocol;
        // Lets "https:" and "https" mean the same.
        if (stripped.ends_with(':'))
            stripped.remove_suffix(1);
        result.protocol = pattern ? std::string(stripped) : TRY(canonicalize_protocol(stripped));
    }
    if (init.username)
        result.username = pattern ? *init.username : TRY(canonicalize_userinfo(*init.username));
    if (init.password)
        result.password = pattern ? *init.password : TRY(canonicalize_userinfo(*init.password));
    if (init.hostname)
        result.hostname = pattern ? *init.hostname : TRY(canonicalize_hostname(*init.hostname));
    // Uses `result.protocol`, not `init.protocol`, because the protocol may have come from the
    // base. The protocol step must therefore run before this one.
    if (init.port)
        result.port = pattern ? *init.port : TRY(canonicalize_port_for_protocol(*init.port, result.protocol));
    if (init.pathname) {
        std::string pathname = *init.pathname;
        // A relative pathname replaces everything after the last "/" of the base path: "c" against
        // "/a/b" gives "/a/c", and an empty pathname gives "/a/". An opaque base path has no
        // directories to resolve against and is left out.
        if (base_url && !base_url->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
            const std::string base_path = process_base_url_string(base_url->pathname_view(), type);
            const size_t slash = base_path.rfind('/');
            if (slash != std::string::npos)
                pathname = base_path.substr(0, slash + 1) + pathname;
        }
        if (pattern)
            result.pathname = std::move(pathname);
        else if (is_special_scheme_or_empty(result.protocol))
            result.pathname = TRY(canonicalize_pathname(pathname));
        else
            result.pathname = TRY(canonicalize_opaque_pathname(pathname));
    }
    if (init.search) {
        std::string_view stripped = *init.search;
        if (stripped.starts_with('?'))
            stripped.remove_prefix(1);
        result.search = pattern ? std::string(stripped) : TRY(canonicalize_search(stripped));
    }
    if (init.hash) {
        std::string_view stripped = *init.hash;
        if (stripped.starts_with('#'))
            stripped.remove_prefix(1);
        result.hash = pattern ? std::string(stripped) : TRY(canonicalize_hash(stripped));
    }
    return result;
}

// Copies member by member, so a new member of `UrlPatternInit` must be added here or it is lost
// before `process_init` sees it. Absent members stay absent, because absent and empty have
// different meanings there.
UrlPatternInit sanitized(const UrlPatternInit& init) {
    UrlPatternInit out;
    auto copy = [](const std::optional<std::string>& from, std::optional<std::string>& to) {
        if (from)
            to = valid_utf8(*from);
    };
    copy(init.protocol, out.protocol);
    copy(init.username, out.username);
    copy(init.password, out.password);
    copy(init.hostname, out.hostname);
    copy(init.port, out.port);
    copy(init.pathname, out.pathname);
    copy(init.search, out.search);
    copy(init.hash, out.hash);
    copy(init.base_url, out.base_url);
    return out;
}

// Recognizes "[", "{[" and "\[" at the start. `create` uses the answer to choose the hostname
// callback, as pieces of an IPv6 pattern are not host names the URL parser could take.
bool hostname_pattern_is_ipv6(std::string_view input) {
    if (input.size() < 2)
        return false;
    return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

// Looks for LF, CR and the UTF-8 forms of U+2028 and U+2029. The "." of an ECMAScript expression
// does not match these, so `component_matches` may not use its wildcard shortcut when one is
// present.
bool has_line_terminator(std::string_view input) {
    return input.find_first_of("\n\r") != std::string_view::npos ||
           input.find("\xE2\x80\xA8") != std::string_view::npos ||
           input.find("\xE2\x80\xA9") != std::string_view::npos;
}

} // namespace

// The constructor string parser: splits a pattern such as "https://*.example.com/:id"
// into component patterns, tolerating characters the pattern syntax gives no meaning.
class ConstructorStringParser {
  public:
    explicit ConstructorStringParser(std::string input) : m_input(std::move(input)) {}

    // Walks the tokens once, with rewinds, and cuts a component out of the input at each change of
    // state. The index advances by `m_token_increment`, which is 1 unless a state change or rewind
    // has already placed the index and set it to 0. The result is moved out at the end, so an
    // instance serves for one run.
    Result<UrlPatternInit> run() {
        m_tokens = TRY(detail::tokenize(m_input, detail::TokenizePolicy::Lenient));
        while (m_token_index < m_tokens.size()) {
            m_token_increment = 1;
            if (m_tokens[m_token_index].type == TokenType::End) {
                // The end was reached without a protocol suffix, so the string is relative. It is
                // read again from the start, with its first token deciding: "#x" is a hash, "?x" a
                // search, anything else a pathname. Earlier components stay unset, so that a base
                // URL can supply them.
                if (m_state == ParseState::Init) {
                    rewind();
                    if (is_hash_prefix())
                        change_state(ParseState::Hash, 1);
                    else if (is_search_prefix())
                        change_state(ParseState::Search, 1);
                    else
                        change_state(ParseState::Pathname, 0);
                    m_token_index += m_token_increment;
                    continue;
                }
                if (m_state == ParseState::Authority) {
                    rewind_and_set_state(ParseState::Hostname);
                    m_token_index += m_token_increment;
                    continue;
                }
                change_state(ParseState::Done, 0);
                break;
            }
            // Text inside "{...}" belongs to the current component; a ":" or "/" between the
            // braces must not split the string.
            if (is_group_open()) {
                ++m_group_depth;
                m_token_index += m_token_increment;
                continue;
            }
            if (m_group_depth > 0) {
                if (is_group_close()) {
                    --m_group_depth;
                } else {
                    m_token_index += m_token_increment;
                    continue;
                }
            }
            TRY_VOID(step());
            m_token_index += m_token_increment;
        }
        if (m_result.hostname && !m_result.port)
            m_result.port = std::string();
        return std::move(m_result);
    }

  private:
    // `Init` and `Authority` are provisional: they scan ahead until it is clear how the text must
    // be read, then rewind. That is why neither stores a component.
    enum class ParseState : uint8_t {
        Init,
        Protocol,
        Authority,
        Username,
        Password,
        Hostname,
        Port,
        Pathname,
        Search,
        Hash,
        Done,
    };

    // Handles one token outside any group. A token that is no delimiter for the current state
    // needs no action, because the component's text is cut from the input when the state changes.
    Result<void> step() {
        switch (m_state) {
        case ParseState::Init:
            // Shows merely that a protocol exists. The rewind lets the `Protocol` state meet the
            // same ":" again and store the text before it.
            if (is_protocol_suffix())
                rewind_and_set_state(ParseState::Protocol);
            break;
        case ParseState::Protocol:
            if (is_protocol_suffix()) {
                // Must run before `change_state`, because it reads the protocol text between the
                // component start and the current token, and its answer helps to choose the next
                // state.
                TRY_VOID(compute_protocol_matches_special_scheme());
                ParseState next = ParseState::Pathname;
                size_t skip = 1;
                if (next_is_authority_slashes()) {
                    next = ParseState::Authority;
                    skip = 3;
                } else if (m_protocol_matches_special_scheme) {
                    next = ParseState::Authority;
                }
                change_state(next, skip);
            }
            break;
        case ParseState::Authority:
            if (is_identity_terminator())
                rewind_and_set_state(ParseState::Username);
            else if (is_pathname_start() || is_search_prefix() || is_hash_prefix())
                rewind_and_set_state(ParseState::Hostname);
            break;
        case ParseState::Username:
            if (is_password_prefix())
                change_state(ParseState::Password, 1);
            else if (is_identity_terminator())
                change_state(ParseState::Hostname, 1);
            break;
        case ParseState::Password:
            if (is_identity_terminator())
                change_state(ParseState::Hostname, 1);
            break;
        case ParseState::Hostname:
            // Colons inside brackets belong to the address: in "[::1]:8080" the depth is back to 0
            // at the last ":", and that one starts the port.
            if (is_ipv6_open())
                ++m_hostname_ipv6_bracket_depth;
            else if (is_ipv6_close())
                --m_hostname_ipv6_bracket_depth;
            else if (is_port_prefix() && m_hostname_ipv6_bracket_depth == 0)
                change_state(ParseState::Port, 1);
            else if (is_pathname_start())
                change_state(ParseState::Pathname, 0);
            else if (is_search_prefix())
                change_state(ParseState::Search, 1);
            else if (is_hash_prefix())
                change_state(ParseState::Hash, 1);
            break;
        case ParseState::Port:
            // The "/" is the first character of the pathname and is kept with a skip of 0. The "?"
            // and "#" are separators and are skipped.
            if (is_pathname_start())
                change_state(ParseState::Pathname, 0);
            else if (is_search_prefix())
                change_state(ParseState::Search, 1);
            else if (is_hash_prefix())
                change_state(ParseState::Hash, 1);
            break;
        case ParseState::Pathname:
            if (is_search_prefix())
                change_state(ParseState::Search, 1);
            else if (is_hash_prefix())
                change_state(ParseState::Hash, 1);
            break;
        case ParseState::Search:
            if (is_hash_prefix())
                change_state(ParseState::Hash, 1);
            break;
        // Nothing ends a hash, so it runs to the end of the input.
        case ParseState::Hash:
        case ParseState::Done:
            break;
        }
        return {};
    }

    void set_result(ParseState state, std::string value) {
        switch (state) {
        case ParseState::Protocol:
            m_result.protocol = std::move(value);
            break;
        case ParseState::Username:
            m_result.username = std::move(value);
            break;
        case ParseState::Password:
            m_result.password = std::move(value);
            break;
        case ParseState::Hostname:
            m_result.hostname = std::move(value);
            break;
        case ParseState::Port:
            m_result.port = std::move(value);
            break;
        case ParseState::Pathname:
            m_result.pathname = std::move(value);
            break;
        case ParseState::Search:
            m_result.search = std::move(value);
            break;
        case ParseState::Hash:
            m_result.hash = std::move(value);
            break;
        default:
            break;
        }
    }

    static bool is_one_of(ParseState state, std::initializer_list<ParseState> states) {
        return std::find(states.begin(), states.end(), state) != states.end();
    }

    // Finishes the current component and starts the next one `skip` tokens further on. The old
    // text has to be stored first, while `m_state`, `m_component_start` and `m_token_index` still
    // describe it.
    void change_state(ParseState new_state, size_t skip) {
        using enum ParseState;
        if (m_state != Init && m_state != Authority && m_state != Done)
            set_result(m_state, make_component_string());
        if (m_state != Init && new_state != Done) {
            if (is_one_of(m_state, {Protocol, Authority, Username, Password}) &&
                is_one_of(new_state, {Port, Pathname, Search, Hash}) && !m_result.hostname)
                m_result.hostname = std::string();
            if (is_one_of(m_state, {Protocol, Authority, Username, Password, Hostname, Port}) &&
                is_one_of(new_state, {Search, Hash}) && !m_result.pathname)
                m_result.pathname = m_protocol_matches_special_scheme ? "/" : "";
            if (is_one_of(m_state, {Protocol, Authority, Username, Password, Hostname, Port, Pathname}) &&
                new_state == Hash && !m_result.search)
                m_result.search = std::string();
        }
        m_state = new_state;
        m_token_index += skip;
        m_component_start = m_token_index;
        // The index already stands on the first token of the new component; the usual step of 1 in
        // `run` would pass over it.
        m_token_increment = 0;
    }

    // Goes back to the first token of the current component, so the tokens read since then are
    // examined again.
    void rewind() {
        m_token_index = m_component_start;
        m_token_increment = 0;
    }

    // Unlike `change_state`, this stores nothing and keeps the component start, so the same text
    // is read once more under the new state.
    void rewind_and_set_state(ParseState state) {
        rewind();
        m_state = state;
    }

    // Looking past the end yields the last token, which spares `next_is_authority_slashes` a
    // bounds check for its two tokens of lookahead. The token list must not be empty.
    const Token& safe_token(size_t index) const {
        if (index < m_tokens.size())
            return m_tokens[index];
        return m_tokens.back();
    }

    bool is_non_special_pattern_char(size_t index, std::string_view value) const {
        const Token& token = safe_token(index);
        if (token.value != value)
            return false;
        return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
               token.type == TokenType::InvalidChar;
    }

    bool is_protocol_suffix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    bool next_is_authority_slashes() const {
        return is_non_special_pattern_char(m_token_index + 1, "/") &&
               is_non_special_pattern_char(m_token_index + 2, "/");
    }
    bool is_identity_terminator() const { return is_non_special_pattern_char(m_token_index, "@"); }
    bool is_password_prefix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    bool is_port_prefix() const { return is_non_special_pattern_char(m_token_index, ":"); }
    bool is_pathname_start() const { return is_non_special_pattern_char(m_token_index, "/"); }
    bool is_search_prefix() const {
        if (is_non_special_pattern_char(m_token_index, "?"))
            return true;
        // A "?" may also be a modifier. After a name, an expression, a closing brace or an
        // asterisk it makes that part optional, as in "/:id?"; elsewhere, as in "/a?b", it starts
        // the search.
        if (m_tokens[m_token_index].value != "?")
            return false;
        // The first token has nothing before it to modify, and the check keeps the index below
        // from wrapping around.
        if (m_token_index == 0)
            return true;
        const TokenType previous = safe_token(m_token_index - 1).type;
        return !(previous == TokenType::Name || previous == TokenType::Regexp ||
                 previous == TokenType::Close || previous == TokenType::Asterisk);
    }
    bool is_hash_prefix() const { return is_non_special_pattern_char(m_token_index, "#"); }
    bool is_group_open() const { return m_tokens[m_token_index].type == TokenType::Open; }
    bool is_group_close() const { return m_tokens[m_token_index].type == TokenType::Close; }
    bool is_ipv6_open() const { return is_non_special_pattern_char(m_token_index, "["); }
    bool is_ipv6_close() const { return is_non_special_pattern_char(m_token_index, "]"); }

    // Cuts the text up to, but not including, the current token. Slicing the input rather than
    // joining token values keeps escapes and pattern syntax intact for the later compilation.
    std::string make_component_string() const {
        const Token& token = m_tokens[m_token_index];
        const size_t start = safe_token(m_component_start).index;
        return m_input.substr(start, token.index - start);
    }

    // Compiles the protocol text as a pattern, so "http{s}?" is recognized as special although it
    // is not a scheme name. A protocol that does not compile makes `run` fail.
    Result<void> compute_protocol_matches_special_scheme() {
        const auto component = TRY(UrlPattern::compile_component(make_component_string(),
                                                                 canonicalize_protocol, false, false, false));
        m_protocol_matches_special_scheme = UrlPattern::protocol_matches_special_scheme(component);
        return {};
    }

    std::string m_input;
    std::vector<Token> m_tokens;
    UrlPatternInit m_result;
    // An index into `m_tokens`, not an offset into `m_input`; `make_component_string` converts it.
    size_t m_component_start = 0;
    size_t m_token_index = 0;
    size_t m_token_increment = 1;
    size_t m_group_depth = 0;
    int m_hostname_ipv6_bracket_depth = 0;
    // Set on leaving `Protocol`, and false for a relative string. It also decides the default
    // pathname in `change_state`.
    bool m_protocol_matches_special_scheme = false;
    ParseState m_state = ParseState::Init;
};

Result<UrlPatternInit> UrlPattern::parse_constructor_string(std::string_view input) {
    return ConstructorStringParser(valid_utf8(input)).run();
}

// Parses the input into parts, with `encode` given to the parser to canonicalize text, and
// generates both the expression and the pattern string from those parts. The stored pattern is
// thus a regenerated form, not necessarily the input as written. `hostname_options` wins over
// `pathname_options` if both are set.
Result<UrlPattern::Component> UrlPattern::compile_component(std::string_view input,
                                                            Result<std::string> (*encode)(std::string_view),
                                                            bool hostname_options, bool pathname_options,
                                                            bool ignore_case) {
    PatternOptions options = hostname_options   ? kHostnameOptions
                             : pathname_options ? kPathnameOptions
                                                : kDefaultOptions;
    options.ignore_case = ignore_case;
    const std::vector<Part> parts = TRY(detail::parse_pattern_string(input, options, encode));
    auto generated = detail::generate_regexp_and_names(parts, options);
    auto regexp = RegExp::compile(generated.regexp, ignore_case);
    if (!regexp)
        return type_error("invalid regular expression in pattern '" + std::string(input) +
                          "': " + regexp.error().message);
    Component component{detail::generate_pattern_string(parts, options), std::move(*regexp),
                        std::move(generated.names)};
    // Counts groups written as expressions; a wildcard part has a type of its own and does not
    // count.
    component.has_regexp_groups = std::any_of(parts.begin(), parts.end(),
                                              [](const Part& part) { return part.type == PartType::Regexp; });
    // Shortcuts for the two common shapes; both give the same results as the expression.
    if (parts.size() == 1 && parts[0].type == PartType::FullWildcard &&
        parts[0].modifier == PartModifier::None && parts[0].prefix.empty() && parts[0].suffix.empty()) {
        // Requires a bare "*": a prefix, suffix or modifier would restrict the match or change the
        // captured group.
        component.kind = MatchKind::Everything;
    } else if (!ignore_case && std::all_of(parts.begin(), parts.end(), [](const Part& part) {
                   return part.type == PartType::FixedText && part.modifier == PartModifier::None;
               })) {
        // An empty pattern has no parts and also ends up here, with an empty `exact`, so it
        // matches just the empty string. Patterns that ignore case are kept out because the
        // comparison is byte for byte.
        component.kind = MatchKind::Exact;
        for (const Part& part : parts)
            component.exact.append(part.value);
    }
    return component;
}

// One matching scheme is enough, so "*" and "http{s}?" both qualify.
bool UrlPattern::protocol_matches_special_scheme(const Component& protocol) {
    return std::any_of(kSpecialSchemes.begin(), kSpecialSchemes.end(),
                       [&](std::string_view scheme) { return component_matches(protocol, scheme, nullptr); });
}

Result<UrlPattern> UrlPattern::create(std::string_view input, std::optional<std::string_view> base_url,
                                      UrlPatternOptions options) {
    UrlPatternInit init = TRY(parse_constructor_string(input));
    // Without a protocol the string is relative: "/foo" needs a base URL to supply the rest.
    if (!base_url && !init.protocol)
        return type_error("relative constructor string '" + std::string(input) + "' without a base URL");
    if (base_url)
        init.base_url = std::string(*base_url);
    return create(init, options);
}

Result<UrlPattern> UrlPattern::create(const UrlPatternInit& raw_init, UrlPatternOptions options) {
    UrlPatternInit init = TRY(process_init(sanitized(raw_init), InitType::Pattern));
    // Whatever neither the caller nor the base URL supplied matches anything. From here on the
    // members can be dereferenced.
    for (auto* member : {&init.protocol, &init.username, &init.password, &init.hostname, &init.port,
                         &init.pathname, &init.search, &init.hash}) {
        if (!*member)
            *member = "*";
    }
    // A parsed URL has an empty port when it is the scheme's default, so a pattern with "https"
    // and "443" would never match unless its port were emptied. The protocol is compared as
    // literal text, so "http{s}?" does not trigger this.
    if (const auto port = default_port(scheme_type(*init.protocol));
        port && *init.port == std::to_string(*port))
        init.port = std::string();

    // The order of the `push_back` calls fixes the indexes that `match_inputs` pairs with its
    // inputs.
    std::vector<Component> components;
    components.reserve(8);
    components.push_back(TRY(compile_component(*init.protocol, canonicalize_protocol, false, false, false)));
    components.push_back(TRY(compile_component(*init.username, canonicalize_userinfo, false, false, false)));
    components.push_back(TRY(compile_component(*init.password, canonicalize_userinfo, false, false, false)));
    components.push_back(TRY(compile_component(
        *init.hostname,
        hostname_pattern_is_ipv6(*init.hostname) ? canonicalize_ipv6_hostname : canonicalize_hostname, true,
        false, false)));
    components.push_back(TRY(compile_component(*init.port, canonicalize_port, false, false, false)));
    // The protocol has to be compiled before the pathname, because it selects the pathname's
    // options and callback. An omitted protocol is "*" here and leads to the ordinary pathname
    // rules.
    if (protocol_matches_special_scheme(components.front())) {
        components.push_back(
            TRY(compile_component(*init.pathname, canonicalize_pathname, false, true, options.ignore_case)));
    } else {
        components.push_back(TRY(compile_component(*init.pathname, canonicalize_opaque_pathname, false, false,
                                                   options.ignore_case)));
    }
    // `ignore_case` applies to the pathname, search and hash; the components before them are
    // compiled as case-sensitive.
    components.push_back(
        TRY(compile_component(*init.search, canonicalize_search, false, false, options.ignore_case)));
    components.push_back(
        TRY(compile_component(*init.hash, canonicalize_hash, false, false, options.ignore_case)));
    return UrlPattern(std::move(components));
}

bool UrlPattern::has_regexp_groups() const {
    return std::any_of(m_components.begin(), m_components.end(),
                       [](const Component& component) { return component.has_regexp_groups; });
}

// Tries the shortcuts before the expression. `result` may be null when just the answer is wanted,
// and it is left untouched if the component does not match.
bool UrlPattern::component_matches(const Component& component, std::string_view input,
                                   UrlPatternComponentResult* result) {
    // With a line terminator in the input, a wildcard component falls through to its expression,
    // which then decides.
    if (component.kind == MatchKind::Everything && !has_line_terminator(input)) {
        if (result != nullptr) {
            result->input = input;
            result->groups = {{component.group_names.front(), std::string(input)}};
        }
        return true;
    }
    if (component.kind == MatchKind::Exact) {
        if (input != component.exact)
            return false;
        if (result != nullptr) {
            result->input = input;
            result->groups.clear();
        }
        return true;
    }
    // Without a result there is no need to collect captures.
    if (result == nullptr)
        return component.regexp.exec(input);
    std::vector<std::optional<std::string>> captures;
    if (!component.regexp.exec(input, &captures))
        return false;
    result->input = input;
    result->groups.clear();
    // Names and captures are paired by index. A group without a capture is still listed, with no
    // value, so the caller sees each name.
    for (size_t i = 0; i < component.group_names.size(); ++i)
        result->groups.emplace_back(component.group_names[i],
                                    i < captures.size() ? captures[i] : std::nullopt);
    return true;
}

// Stops at the first component that does not match. The components before it may already have been
// written to `result`, so callers must discard it on failure.
bool UrlPattern::match_inputs(const Inputs& inputs, UrlPatternResult* result) const {
    // The targets stay null when no result is wanted, which `component_matches` takes as a plain
    // test.
    UrlPatternComponentResult* targets[8] = {};
    if (result != nullptr) {
        UrlPatternComponentResult* all[8] = {&result->protocol, &result->username, &result->password,
                                             &result->hostname, &result->port,     &result->pathname,
                                             &result->search,   &result->hash};
        std::copy(std::begin(all), std::end(all), std::begin(targets));
    }
    for (size_t i = 0; i < 8; ++i) {
        if (!component_matches(m_components[i], inputs[i], targets[i]))
            return false;
    }
    return true;
}

namespace {

// The views point into the `href` of `url`, which must outlive them. An absent query or fragment
// is matched as an empty string.
std::array<std::string_view, 8> url_inputs(const Url& url) {
    return {url.scheme(),    url.username_view(), url.password_view(),      url.hostname_view(),
            url.port_view(), url.pathname_view(), url.query().value_or(""), url.fragment().value_or("")};
}

} // namespace

bool UrlPattern::test(const Url& url) const {
    return match_inputs(url_inputs(url), nullptr);
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
    UrlPatternResult result;
    if (!match_inputs(url_inputs(url), &result))
        return std::nullopt;
    // Given a `Url` object, the recorded input is its serialization.
    result.inputs.emplace_back(url.href());
    return result;
}

// Combining a base URL with an init is misuse and gives an error. An input or base that cannot be
// processed is not an error but a missing match, returned as an empty optional.
Result<std::optional<UrlPatternResult>> UrlPattern::exec(const UrlPatternInput& input,
                                                         std::optional<std::string_view> base_url) const {
    UrlPatternResult result;
    if (const auto* init = std::get_if<UrlPatternInit>(&input)) {
        if (base_url)
            return type_error("a base URL is not allowed with a URLPatternInit input");
        const auto applied = process_init(sanitized(*init), InitType::Url);
        if (!applied)
            return std::optional<UrlPatternResult>();
        // Dereferencing is valid because url mode gives all eight members a value.
        const Inputs inputs = {*applied->protocol, *applied->username, *applied->password, *applied->hostname,
                               *applied->port,     *applied->pathname, *applied->search,   *applied->hash};
        if (!match_inputs(inputs, &result))
            return std::optional<UrlPatternResult>();
        result.inputs.push_back(input);
        return std::optional<UrlPatternResult>(std::move(result));
    }
    const std::string& text = std::get<std::string>(input);
    std::optional<Url> base;
    if (base_url) {
        auto parsed = Url::parse(*base_url);
        if (!parsed)
            return std::optional<UrlPatternResult>();
        base = std::move(*parsed);
    }
    const auto url = Url::parse(text, base ? &*base : nullptr);
    if (!url || !match_inputs(url_inputs(*url), &result))
        return std::optional<UrlPatternResult>();
    // The inputs are recorded as the caller gave them, the text first and then the base URL if
    // there was one.
    result.inputs.push_back(text);
    if (base_url)
        result.inputs.emplace_back(std::string(*base_url));
    return std::optional<UrlPatternResult>(std::move(result));
}

// Follows the same branches as `exec`, but passes no result on, so no captures are collected.
// Input that cannot be processed gives false, and only the forbidden base URL gives an error.
Result<bool> UrlPattern::test(const UrlPatternInput& input, std::optional<std::string_view> base_url) const {
    if (const auto* init = std::get_if<UrlPatternInit>(&input)) {
        if (base_url)
            return type_error("a base URL is not allowed with a URLPatternInit input");
        const auto applied = process_init(sanitized(*init), InitType::Url);
        if (!applied)
            return false;
        const Inputs inputs = {*applied->protocol, *applied->username, *applied->password, *applied->hostname,
                               *applied->port,     *applied->pathname, *applied->search,   *applied->hash};
        return match_inputs(inputs, nullptr);
    }
    std::optional<Url> base;
    if (base_url) {
        auto parsed = Url::parse(*base_url);
        if (!parsed)
            return false;
        base = std::move(*parsed);
    }
    const auto url = Url::parse(std::get<std::string>(input), base ? &*base : nullptr);
    return url && test(*url);
}

} // namespace orvane::url

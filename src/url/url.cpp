/*
 * Parses, resolves and edits URLs in the manner of the WHATWG URL Standard. A state machine,
 * basic_parse, reads the input and fills a UrlRecord of separate components; from_record then
 * joins these into one normalized string plus offsets, and the view accessors return slices of
 * that string. Component setters go the other way round: to_record splits the string again, a
 * component is replaced directly or by running the machine from a chosen start state, and the
 * whole string is rebuilt. The machine keeps its working strings in thread-local storage, so one
 * run has to finish before another begins on the same thread.
 */
#include "url/url.h"

#include "url/host.h"
#include "url/percent_encode.h"
#include "url/url_record.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace orvane::url {

// Matching is case-sensitive, so the caller passes a lowercased scheme: "HTTP" would come out as
// NotSpecial.
SchemeType scheme_type(std::string_view scheme) {
    switch (scheme.size()) {
    case 2:
        if (scheme == "ws")
            return SchemeType::Ws;
        break;
    case 3:
        if (scheme == "wss")
            return SchemeType::Wss;
        if (scheme == "ftp")
            return SchemeType::Ftp;
        break;
    case 4:
        if (scheme == "http")
            return SchemeType::Http;
        if (scheme == "file")
            return SchemeType::File;
        break;
    case 5:
        if (scheme == "https")
            return SchemeType::Https;
        break;
    default:
        break;
    }
    return SchemeType::NotSpecial;
}

std::optional<uint16_t> default_port(SchemeType type) {
    switch (type) {
    case SchemeType::Http:
    case SchemeType::Ws:
        return 80;
    case SchemeType::Https:
    case SchemeType::Wss:
        return 443;
    case SchemeType::Ftp:
        return 21;
    default:
        return std::nullopt;
    }
}

bool is_special_scheme(std::string_view scheme) {
    return scheme_type(scheme) != SchemeType::NotSpecial;
}

namespace detail {

namespace {

// Stands for the end of input in the state machine; being negative, it cannot equal a byte, which
// is widened from unsigned char to 0..255.
constexpr int kEof = -1;

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// A drive letter counts only when the text ends there or a separator follows: "C:/x" and "C|"
// qualify, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2)))
        return false;
    if (s.size() == 2)
        return true;
    const char third = s[2];
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool equals_ignoring_case(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (to_ascii_lower(a[i]) != lower[i])
            return false;
    }
    return true;
}

bool is_single_dot_segment(std::string_view s) {
    return s == "." || equals_ignoring_case(s, "%2e");
}

// A dot may be written as "%2e" in either case, giving lengths 2, 4 and 6; the length picks the
// forms to compare. ".%2E" is a double dot, "..." is not.
bool is_double_dot_segment(std::string_view s) {
    switch (s.size()) {
    case 2:
        return s == "..";
    case 4:
        return equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.");
    case 6:
        return equals_ignoring_case(s, "%2e%2e");
    default:
        return false;
    }
}

// Expects a path that is empty or begins with "/". "/C:/dir" has its next slash at index 3, so two
// characters from index 1 give "C:"; without a second slash the rest of the path is taken.
std::string_view first_path_segment(std::string_view path) {
    if (path.empty())
        return {};
    const size_t end = path.find('/', 1);
    return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

// A path that is not opaque is one string in which each segment carries its leading "/", so
// cutting at the last slash drops one segment: "/a/b" becomes "/a" and "/a" becomes empty. A file
// path that is just a drive, such as "/C:", is kept, so ".." cannot climb above the drive. An
// empty path stays empty.
void shorten_path(UrlRecord& url) {
    if (url.type == SchemeType::File && url.path.size() == 3 && url.path[0] == '/' &&
        is_normalized_windows_drive_letter(std::string_view(url.path).substr(1)))
        return;
    const size_t slash = url.path.rfind('/');
    if (slash != std::string::npos)
        url.path.resize(slash);
}

void copy_base_authority(UrlRecord& url, const Url& base) {
    url.username.assign(base.username_view());
    url.password.assign(base.password_view());
    url.host.assign(base.hostname_view());
    url.has_host = base.has_host();
    url.port = base.port_number();
}

// has_query keeps a missing query apart from an empty one, since both leave an empty string.
void copy_base_query(UrlRecord& url, const Url& base) {
    const auto query = base.query();
    url.has_query = query.has_value();
    url.query.assign(query.value_or(std::string_view{}));
}

// Trims C0 controls and spaces (for a fresh parse), removes tabs and newlines, and
// repairs ill-formed UTF-8. Returns `input` itself when nothing needs to change.
std::string_view prepare_input(std::string_view input, bool trim, std::string& storage) {
    if (trim) {
        while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20)
            input.remove_prefix(1);
        while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20)
            input.remove_suffix(1);
    }
    // Eight bytes at a time: any byte >= 0x80, any tab or newline.
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kHighs = 0x8080808080808080;
    // XOR with a word filled with one character turns matching bytes into zero, and this test is
    // nonzero exactly when some byte of v is zero: subtracting one from a zero byte borrows into
    // its high bit, while ~v rules out bytes whose high bit was already set.
    auto has_zero_byte = [](uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
    bool strip = false;
    uint64_t high_bits = 0;
    size_t i = 0;
    for (; i + 8 <= input.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, input.data() + i, 8);
        high_bits |= word & kHighs;
        strip |= has_zero_byte(word ^ (kOnes * '\t')) || has_zero_byte(word ^ (kOnes * '\n')) ||
                 has_zero_byte(word ^ (kOnes * '\r'));
    }
    for (; i < input.size(); ++i) {
        const auto b = static_cast<unsigned char>(input[i]);
        strip |= (b == '\t' || b == '\n' || b == '\r');
        high_bits |= b & 0x80;
    }
    const bool ascii = high_bits == 0;
    // Pure ASCII is valid UTF-8, so the full check runs only after a high bit was seen.
    const bool valid = ascii || is_valid_utf8(input);
    if (!strip && valid)
        return input;
    std::string stripped;
    if (strip) {
        stripped.reserve(input.size());
        for (char c : input) {
            if (c != '\t' && c != '\n' && c != '\r')
                stripped.push_back(c);
        }
    } else {
        stripped.assign(input);
    }
    // Taking ASCII bytes out of valid UTF-8 leaves it valid, so the earlier check still holds for
    // the stripped text and only ill-formed input is repaired. The returned view points into
    // storage, which must stay alive and unchanged while the view is used.
    storage = valid ? std::move(stripped) : to_valid_utf8(stripped);
    return storage;
}

Result<void> failure(std::string_view text) {
    return make_error(std::string(text));
}

// Bytes that end a path segment, indexed by (special ? 1 : 0) | (state override ? 2 : 0).
constexpr std::array<std::array<bool, 256>, 4> kSegmentEnds = [] {
    std::array<std::array<bool, 256>, 4> tables{};
    for (size_t variant = 0; variant < tables.size(); ++variant) {
        // Bit 0 marks special schemes, which also split at a backslash. Bit 1 marks a setter run,
        // where "?" and "#" are part of the path being assigned and must not start a query or
        // fragment.
        tables[variant]['/'] = true;
        tables[variant]['\\'] = (variant & 1) != 0;
        tables[variant]['?'] = (variant & 2) == 0;
        tables[variant]['#'] = (variant & 2) == 0;
    }
    return tables;
}();

// Byte classes of the authority scan, indexed by special ? 1 : 0.
constexpr uint8_t kEndsAuthority = 1;
constexpr uint8_t kAtSign = 2;
constexpr uint8_t kHostSyntax = 4; // ":", "[" or "]": the host state must look at them
// The classes are separate bits, so the scan can OR them together and ask afterwards whether an
// "@" or host punctuation occurred anywhere in the run.
constexpr std::array<std::array<uint8_t, 256>, 2> kAuthorityClasses = [] {
    std::array<std::array<uint8_t, 256>, 2> tables{};
    for (size_t special = 0; special < 2; ++special) {
        for (unsigned char c : {'/', '?', '#'})
            tables[special][c] = kEndsAuthority;
        tables[special]['\\'] = special != 0 ? kEndsAuthority : 0;
        tables[special]['@'] = kAtSign;
        for (unsigned char c : {':', '[', ']'})
            tables[special][c] = kHostSyntax;
    }
    return tables;
}();

bool is_scheme_code_point(int c) {
    return c != kEof && (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.');
}

// Has to accept the same characters as kEndsAuthority in the table above, or the authority and
// host scans would stop at different places.
bool ends_authority(unsigned char c, bool special) {
    return c == '/' || c == '?' || c == '#' || (special && c == '\\');
}

constexpr std::string_view kInvalidUrl = "invalid URL";

} // namespace

// Runs the URL state machine over raw_input and writes into url. Without state_override it is a
// fresh parse and url must come in cleared; with one, a setter reparses part of an existing
// record. Each turn of the loop handles one character, or a run of them, and then advances
// pointer; a state that wants the next state to see the same character decrements pointer first.
// On failure a fresh record may be half filled. base may be null.
Result<void> basic_parse(std::string_view raw_input, const Url* base, UrlRecord& url, State state_override) {
    // Kept per thread, so their memory can be reused between calls. A nested call on the same
    // thread would clear the strings while input and buffer are still in use, so nothing called
    // from here may run this function again.
    thread_local std::string storage;
    thread_local std::string buffer;
    storage.clear();
    buffer.clear();
    const bool has_override = state_override != State::None;
    const std::string_view input = prepare_input(raw_input, !has_override, storage);
    const auto n = static_cast<std::ptrdiff_t>(input.size());

    State state = has_override ? state_override : State::SchemeStart;
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_token_seen = false;
    // Signed, because stepping back from index 0 gives -1; the increment at the end of the loop
    // then returns to the first character. Empty input takes this path as well.
    std::ptrdiff_t pointer = 0;

    auto remaining_starts_with = [&](char ch) { return pointer + 1 < n && input[pointer + 1] == ch; };
    auto rest = [&]() { return input.substr(static_cast<size_t>(pointer)); };
    auto start_query = [&]() {
        url.query.clear();
        url.has_query = true;
        state = State::Query;
    };
    auto start_fragment = [&]() {
        url.fragment.clear();
        url.has_fragment = true;
        state = State::Fragment;
    };
    // Parses `buffer` as the host of `url`; a setter's URL stays intact on failure.
    auto parse_host_into_url = [&](bool is_opaque) -> Result<void> {
        if (has_override) {
            std::string host;
            TRY_VOID(parse_host(buffer, is_opaque, host));
            url.host = std::move(host);
        } else {
            url.host.clear();
            TRY_VOID(parse_host(buffer, is_opaque, url.host));
        }
        url.has_host = true;
        return {};
    };

    for (;;) {
        const int c = pointer < n ? static_cast<unsigned char>(input[static_cast<size_t>(pointer)]) : kEof;
        switch (state) {
        case State::None:
            return failure(kInvalidUrl);

        case State::SchemeStart:
            if (is_ascii_alpha(c)) {
                buffer.push_back(to_ascii_lower(static_cast<char>(c)));
                state = State::Scheme;
            } else if (!has_override) {
                state = State::NoScheme;
                --pointer;
            } else {
                return failure(kInvalidUrl);
            }
            break;

        case State::Scheme:
            if (is_scheme_code_point(c)) {
                std::ptrdiff_t end = pointer + 1;
                while (end < n &&
                       is_scheme_code_point(static_cast<unsigned char>(input[static_cast<size_t>(end)])))
                    ++end;
                const size_t old_size = buffer.size();
                buffer.append(input.substr(static_cast<size_t>(pointer), static_cast<size_t>(end - pointer)));
                for (size_t i = old_size; i < buffer.size(); ++i)
                    buffer[i] = to_ascii_lower(buffer[i]);
                // Points at the last character taken, since the loop advances by one; the other
                // run scans below end the same way.
                pointer = end - 1;
            } else if (c == ':') {
                if (has_override) {
                    // A scheme setter may not cross between special and non-special schemes, nor
                    // give "file" to a URL with credentials or a port, nor take "file" away from a
                    // URL with an empty host, which the other special schemes do not allow. These
                    // cases return success with url untouched, so the assignment has no effect.
                    const SchemeType new_type = scheme_type(buffer);
                    if (url.is_special() != (new_type != SchemeType::NotSpecial))
                        return {};
                    if ((url.includes_credentials() || url.port) && new_type == SchemeType::File)
                        return {};
                    if (url.type == SchemeType::File && url.has_host && url.host.empty())
                        return {};
                }
                url.set_scheme(buffer);
                if (has_override) {
                    // A port that was explicit under the old scheme may be the default of the new
                    // one: http with port 443 changed to https loses the port.
                    if (url.port && url.port == default_port(url.type))
                        url.port.reset();
                    return {};
                }
                buffer.clear();
                // "file" has its own states, so it is tested first. A special scheme equal to that
                // of the base may still be relative: "https:page" resolves against an https base,
                // while without such a base the same text names the host "page".
                if (url.type == SchemeType::File) {
                    state = State::File;
                } else if (url.is_special() && base != nullptr && base->scheme_type() == url.type) {
                    state = State::SpecialRelativeOrAuthority;
                } else if (url.is_special()) {
                    state = State::SpecialAuthoritySlashes;
                } else if (remaining_starts_with('/')) {
                    state = State::PathOrAuthority;
                    ++pointer;
                } else {
                    url.opaque_path = true;
                    url.path.clear();
                    state = State::OpaquePath;
                }
            } else if (!has_override) {
                // The text only looked like a scheme, as in "page.html". Reading restarts from
                // index 0, because pointer becomes -1 and is then advanced.
                buffer.clear();
                state = State::NoScheme;
                pointer = -1;
            } else {
                return failure(kInvalidUrl);
            }
            break;

        case State::NoScheme:
            if (base == nullptr)
                return failure(kRelativeWithoutBase);
            // Nothing can be resolved against an opaque path, so such a base accepts only a
            // fragment: "#top" on "mailto:a" gives "mailto:a#top".
            if (base->has_opaque_path()) {
                if (c != '#')
                    return failure(kRelativeWithOpaqueBase);
                url.set_scheme(base->scheme());
                url.path.assign(base->pathname_view());
                url.opaque_path = true;
                copy_base_query(url, *base);
                start_fragment();
            } else if (base->scheme_type() != SchemeType::File) {
                state = State::Relative;
                --pointer;
            } else {
                state = State::File;
                --pointer;
            }
            break;

        case State::SpecialRelativeOrAuthority:
            if (c == '/' && remaining_starts_with('/')) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++pointer;
            } else {
                state = State::Relative;
                --pointer;
            }
            break;

        case State::PathOrAuthority:
            if (c == '/') {
                state = State::Authority;
            } else {
                // The slash already passed is not lost, as Path writes the "/" of a segment
                // itself.
                state = State::Path;
                --pointer;
            }
            break;

        case State::Relative:
            url.set_scheme(base->scheme());
            if (c == '/' || (url.is_special() && c == '\\')) {
                state = State::RelativeSlash;
            } else {
                copy_base_authority(url, *base);
                url.path.assign(base->pathname_view());
                copy_base_query(url, *base);
                if (c == '?') {
                    start_query();
                } else if (c == '#') {
                    start_fragment();
                } else if (c != kEof) {
                    url.query.clear();
                    url.has_query = false;
                    shorten_path(url);
                    state = State::Path;
                    --pointer;
                }
            }
            break;

        case State::RelativeSlash:
            if (url.is_special() && (c == '/' || c == '\\')) {
                state = State::SpecialAuthorityIgnoreSlashes;
            } else if (c == '/') {
                state = State::Authority;
            } else {
                copy_base_authority(url, *base);
                state = State::Path;
                --pointer;
            }
            break;

        case State::SpecialAuthoritySlashes:
            state = State::SpecialAuthorityIgnoreSlashes;
            if (c == '/' && remaining_starts_with('/'))
                ++pointer;
            else
                --pointer;
            break;

        case State::SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --pointer;
            }
            break;

        case State::Authority:
            // The scan happens at most once, on the first character of the authority: past it,
            // either buffer has content or an "@" has been seen. If the run does hold an "@",
            // nothing is consumed and the branches below go on character by character.
            if (!at_sign_seen && buffer.empty()) {
                // Without an "@" before the end of the authority there are no credentials
                // and the host starts right here; without ":" or brackets either, the
                // whole run is the host.
                const auto& classes = kAuthorityClasses[url.is_special() ? 1 : 0];
                size_t end = static_cast<size_t>(pointer);
                uint8_t seen = 0;
                while (end < input.size()) {
                    const uint8_t cls = classes[static_cast<unsigned char>(input[end])];
                    if (cls & kEndsAuthority)
                        break;
                    seen |= cls;
                    ++end;
                }
                if ((seen & kAtSign) == 0) {
                    state = State::Host;
                    if ((seen & kHostSyntax) == 0 && end > static_cast<size_t>(pointer)) {
                        buffer.assign(
                            input.substr(static_cast<size_t>(pointer), end - static_cast<size_t>(pointer)));
                        pointer = static_cast<std::ptrdiff_t>(end) - 1;
                    } else {
                        --pointer;
                    }
                    break;
                }
            }
            // Only the last "@" separates credentials from the host, so an earlier one turns out
            // to be data and is put back as "%40". "u:p@q@h" first yields username "u" and
            // password "p", then appends "%40q" to the password.
            if (c == '@') {
                if (at_sign_seen)
                    buffer.insert(0, "%40");
                at_sign_seen = true;
                for (char byte : buffer) {
                    if (byte == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    std::string& target = password_token_seen ? url.password : url.username;
                    if (in_encode_set(static_cast<unsigned char>(byte), EncodeSet::Userinfo))
                        append_percent_encoded_byte(target, static_cast<unsigned char>(byte));
                    else
                        target.push_back(byte);
                }
                buffer.clear();
            } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
                if (at_sign_seen && buffer.empty())
                    return failure(kEmptyHost);
                // Goes back to just before the text that follows the last "@". In the authority
                // "u@h/" the "/" is at 3 and buffer holds "h", so pointer becomes 1 and the next
                // turn reads the "h" at 2. This depends on buffer holding the input bytes
                // unencoded.
                pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::Host;
            } else {
                buffer.push_back(static_cast<char>(c));
            }
            break;

        case State::Host:
        case State::Hostname:
            // A setter on a file URL is sent to the file host rules, which know no port and store
            // "localhost" as an empty host.
            if (has_override && url.type == SchemeType::File) {
                --pointer;
                state = State::FileHost;
            } else if (c == ':' && !inside_brackets) {
                if (buffer.empty())
                    return failure(kEmptyHost);
                // The hostname setter takes no port. It fails before url.host is written, so
                // "h:80" leaves the URL as it was.
                if (state_override == State::Hostname)
                    return failure(kInvalidUrl);
                TRY_VOID(parse_host_into_url(!url.is_special()));
                buffer.clear();
                state = State::Port;
            } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\')) {
                --pointer;
                // Special URLs need a host. A non-special one may have an empty host, but a setter
                // may not empty it while credentials or a port depend on it.
                if (url.is_special() && buffer.empty())
                    return failure(kEmptyHost);
                if (has_override && buffer.empty() && (url.includes_credentials() || url.port))
                    return {};
                TRY_VOID(parse_host_into_url(!url.is_special()));
                buffer.clear();
                state = State::PathStart;
                if (has_override)
                    return {};
            } else if (c == '[' || c == ']' || c == ':') {
                // Brackets are tracked so that the colons of "[::1]:80" stay in the host and only
                // the one after "]" starts the port.
                if (c == '[')
                    inside_brackets = true;
                if (c == ']')
                    inside_brackets = false;
                buffer.push_back(static_cast<char>(c));
            } else {
                // Take the run up to the next character the host state looks at.
                size_t end = static_cast<size_t>(pointer) + 1;
                while (end < input.size()) {
                    const auto ch = static_cast<unsigned char>(input[end]);
                    if (ch == '[' || ch == ']' || ch == ':' || ends_authority(ch, url.is_special()))
                        break;
                    ++end;
                }
                buffer.append(input.substr(static_cast<size_t>(pointer), end - static_cast<size_t>(pointer)));
                pointer = static_cast<std::ptrdiff_t>(end) - 1;
            }
            break;

        case State::Port:
            if (is_ascii_digit(c)) {
                buffer.push_back(static_cast<char>(c));
            } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.is_special() && c == '\\') ||
                       has_override) {
                if (!buffer.empty()) {
                    uint32_t value = 0;
                    for (char digit : buffer) {
                        value = value * 10 + static_cast<uint32_t>(digit - '0');
                        // Checked after each digit, so value never passes 655359 and cannot
                        // overflow 32 bits however many digits there are.
                        if (value > 65535)
                            return failure(kInvalidPort);
                    }
                    const auto port = static_cast<uint16_t>(value);
                    if (default_port(url.type) == port)
                        url.port.reset();
                    else
                        url.port = port;
                    buffer.clear();
                    if (has_override)
                        return {};
                }
                if (has_override)
                    return failure(kInvalidPort);
                state = State::PathStart;
                --pointer;
            } else {
                return failure(kInvalidPort);
            }
            break;

        case State::File:
            url.set_scheme("file");
            url.host.clear();
            url.has_host = true;
            if (c == '/' || c == '\\') {
                state = State::FileSlash;
            } else if (base != nullptr && base->scheme_type() == SchemeType::File) {
                url.host.assign(base->hostname_view());
                url.has_host = base->has_host();
                url.path.assign(base->pathname_view());
                copy_base_query(url, *base);
                if (c == '?') {
                    start_query();
                } else if (c == '#') {
                    start_fragment();
                } else if (c != kEof) {
                    url.query.clear();
                    url.has_query = false;
                    if (!starts_with_windows_drive_letter(rest()))
                        shorten_path(url);
                    else
                        url.path.clear();
                    state = State::Path;
                    --pointer;
                }
            } else {
                state = State::Path;
                --pointer;
            }
            break;

        case State::FileSlash:
            if (c == '/' || c == '\\') {
                state = State::FileHost;
            } else {
                if (base != nullptr && base->scheme_type() == SchemeType::File) {
                    url.host.assign(base->hostname_view());
                    url.has_host = base->has_host();
                    const std::string_view first = first_path_segment(base->pathname_view());
                    if (!starts_with_windows_drive_letter(rest()) &&
                        is_normalized_windows_drive_letter(first)) {
                        url.path.push_back('/');
                        url.path.append(first);
                    }
                }
                state = State::Path;
                --pointer;
            }
            break;

        case State::FileHost:
            if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                --pointer;
                if (!has_override && is_windows_drive_letter(buffer)) {
                    state = State::Path;
                } else if (buffer.empty()) {
                    url.host.clear();
                    url.has_host = true;
                    if (has_override)
                        return {};
                    state = State::PathStart;
                } else {
                    TRY_VOID(parse_host_into_url(false));
                    if (url.host == "localhost")
                        url.host.clear();
                    if (has_override)
                        return {};
                    buffer.clear();
                    state = State::PathStart;
                }
            } else {
                buffer.push_back(static_cast<char>(c));
            }
            break;

        case State::PathStart:
            // A special URL gets a path even at the end of input, where Path still runs and writes
            // "/". Others may keep an empty one.
            if (url.is_special()) {
                state = State::Path;
                if (c != '/' && c != '\\')
                    --pointer;
            } else if (!has_override && c == '?') {
                start_query();
            } else if (!has_override && c == '#') {
                start_fragment();
            } else if (c != kEof) {
                state = State::Path;
                if (c != '/')
                    --pointer;
            } else if (has_override && !url.has_host) {
                // With neither host nor path the string would read back as having an opaque path,
                // so an empty value from the setter leaves "/".
                url.path.push_back('/');
            }
            break;

        case State::Path: {
            const bool special = url.is_special();
            const auto& segment_end = kSegmentEnds[(special ? 1 : 0) | (has_override ? 2 : 0)];
            // kEof is tested first, because -1 is no index into the table.
            auto ends_segment = [&](int ch) { return ch == kEof || segment_end[static_cast<size_t>(ch)]; };
            if (ends_segment(c)) {
                const bool slash = c == '/' || (special && c == '\\');
                // Dot segments are resolved as they end. If no slash follows, a "/" is added so
                // that the path still ends like a directory: "/a/b/.." gives "/a/", while
                // "/a/../b" gives "/b".
                if (is_double_dot_segment(buffer)) {
                    shorten_path(url);
                    if (!slash)
                        url.path.push_back('/');
                } else if (is_single_dot_segment(buffer)) {
                    if (!slash)
                        url.path.push_back('/');
                } else {
                    // Only the first segment of a file path can be a drive; "C|" is rewritten to
                    // "C:" so that shorten_path recognizes it later.
                    if (url.type == SchemeType::File && url.path.empty() && is_windows_drive_letter(buffer))
                        buffer[1] = ':';
                    url.path.push_back('/');
                    url.path.append(buffer);
                }
                buffer.clear();
                if (c == '?')
                    start_query();
                else if (c == '#')
                    start_fragment();
            } else {
                // Take the whole run up to the next segment end at once.
                const auto& path_encode = detail::kEncodeBytes[static_cast<size_t>(EncodeSet::Path)];
                size_t end = static_cast<size_t>(pointer) + 1;
                bool needs_encoding = path_encode[static_cast<size_t>(c)];
                while (end < input.size()) {
                    const auto ch = static_cast<unsigned char>(input[end]);
                    if (segment_end[ch])
                        break;
                    needs_encoding |= path_encode[ch];
                    ++end;
                }
                const std::string_view run =
                    input.substr(static_cast<size_t>(pointer), end - static_cast<size_t>(pointer));
                if (needs_encoding)
                    percent_encode_append(buffer, run, EncodeSet::Path);
                else
                    buffer.append(run);
                pointer = static_cast<std::ptrdiff_t>(end) - 1;
            }
            break;
        }

        case State::OpaquePath:
            if (c == '?') {
                start_query();
            } else if (c == '#') {
                start_fragment();
            } else if (c == ' ') {
                // Only a space directly before "?" or "#" is encoded: if the query or fragment
                // were removed later, it would end the string, and parsing trims trailing spaces.
                // "x:a b ?q" keeps the first space and encodes the second.
                if (remaining_starts_with('?') || remaining_starts_with('#'))
                    url.path.append("%20");
                else
                    url.path.push_back(' ');
            } else if (c != kEof) {
                if (in_encode_set(static_cast<unsigned char>(c), EncodeSet::C0Control))
                    append_percent_encoded_byte(url.path, static_cast<unsigned char>(c));
                else
                    url.path.push_back(static_cast<char>(c));
            }
            break;

        case State::Query: {
            if (c == kEof)
                break;
            if (!has_override && c == '#') {
                start_fragment();
                break;
            }
            size_t end = input.size();
            // For the search setter "#" is data, so the query runs to the end of input.
            if (!has_override) {
                const size_t hash = input.find('#', static_cast<size_t>(pointer));
                if (hash != std::string_view::npos)
                    end = hash;
            }
            percent_encode_append(
                url.query, input.substr(static_cast<size_t>(pointer), end - static_cast<size_t>(pointer)),
                url.is_special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
            pointer = static_cast<std::ptrdiff_t>(end) - 1;
            break;
        }

        case State::Fragment:
            if (c != kEof) {
                percent_encode_append(url.fragment, input.substr(static_cast<size_t>(pointer)),
                                      EncodeSet::Fragment);
                pointer = n - 1;
            }
            break;
        }
        if (pointer >= n)
            break;
        ++pointer;
    }
    return {};
}

// The record is parsed once, on first use; each call returns a copy that the caller may change.
UrlRecord dummy_record() {
    static const UrlRecord dummy = [] {
        UrlRecord record;
        (void)basic_parse("https://dummy.invalid/", nullptr, record);
        return record;
    }();
    return dummy;
}

} // namespace detail

using detail::State;
using detail::UrlRecord;

// The record is reused by later calls on the thread, so it has to be cleared first: a failed parse
// can leave parts behind. from_record copies everything out, and the returned Url shares nothing
// with it.
Result<Url> Url::parse(std::string_view input, const Url* base) {
    thread_local UrlRecord record;
    record.clear();
    TRY_VOID(detail::basic_parse(input, base, record));
    return from_record(record);
}

Result<Url> Url::parse(std::string_view input, std::string_view base) {
    const Url base_url = TRY(parse(base));
    return parse(input, &base_url);
}

bool Url::can_parse(std::string_view input, const Url* base) {
    return parse(input, base).has_value();
}

// Writes the components in the order scheme, credentials, host, port, path, query, fragment and
// notes where they begin or end. The query and fragment offsets point at their "?" and "#", while
// the host offsets leave out the "@" and the port. The accessors do their arithmetic on this
// layout, so a change here needs one there.
Url Url::from_record(const UrlRecord& record) {
    Url url;
    std::string& href = url.m_href;
    href.reserve(record.scheme.size() + record.username.size() + record.password.size() + record.host.size() +
                 record.path.size() + record.query.size() + record.fragment.size() + 16);
    href.append(record.scheme);
    url.m_scheme_end = static_cast<uint32_t>(href.size());
    href.push_back(':');
    if (record.has_host) {
        href.append("//");
        href.append(record.username);
        url.m_username_end = static_cast<uint32_t>(href.size());
        if (!record.password.empty()) {
            href.push_back(':');
            href.append(record.password);
        }
        if (record.includes_credentials())
            href.push_back('@');
        url.m_host_begin = static_cast<uint32_t>(href.size());
        href.append(record.host);
        url.m_host_end = static_cast<uint32_t>(href.size());
        if (record.port) {
            href.push_back(':');
            href.append(std::to_string(*record.port));
        }
    } else {
        url.m_username_end = url.m_host_begin = url.m_host_end = static_cast<uint32_t>(href.size());
        // Without a host, a path such as "//x" would read back as an authority, so "/." is written
        // before it. m_path_begin is taken after that, and the path itself stays "//x".
        if (!record.opaque_path && record.path.size() > 1 && record.path[0] == '/' && record.path[1] == '/')
            href.append("/.");
    }
    url.m_path_begin = static_cast<uint32_t>(href.size());
    href.append(record.path);
    if (record.has_query) {
        url.m_query_begin = static_cast<uint32_t>(href.size());
        href.push_back('?');
        href.append(record.query);
    }
    if (record.has_fragment) {
        url.m_fragment_begin = static_cast<uint32_t>(href.size());
        href.push_back('#');
        href.append(record.fragment);
    }
    url.m_port = record.port;
    url.m_scheme_type = record.type;
    url.m_has_host = record.has_host;
    url.m_opaque_path = record.opaque_path;
    return url;
}

// Reverse of from_record, for the setters: splits the string back into components so that one can
// be changed and the string rebuilt. The query and fragment are copied with their flags, which
// keeps a bare "?" distinct from no query.
UrlRecord Url::to_record() const {
    UrlRecord record;
    record.scheme.assign(scheme());
    record.type = m_scheme_type;
    record.username.assign(username_view());
    record.password.assign(password_view());
    record.host.assign(hostname_view());
    record.has_host = m_has_host;
    record.port = m_port;
    record.path.assign(pathname_view());
    record.opaque_path = m_opaque_path;
    if (const auto q = query()) {
        record.query.assign(*q);
        record.has_query = true;
    }
    if (const auto f = fragment()) {
        record.fragment.assign(*f);
        record.has_fragment = true;
    }
    return record;
}

// The query is tested before the fragment because it comes first in the string.
uint32_t Url::path_end() const {
    if (m_query_begin != kNone)
        return m_query_begin;
    if (m_fragment_begin != kNone)
        return m_fragment_begin;
    return static_cast<uint32_t>(m_href.size());
}

std::string_view Url::username_view() const {
    return substring(username_begin(), m_username_end);
}

std::string_view Url::password_view() const {
    if (!has_password())
        return {};
    // Skips the ":" after the username and the "@" before the host.
    return substring(m_username_end + 1, m_host_begin - 1);
}

std::string_view Url::host_and_port_view() const {
    // Without a port the slice ends at the host, because a "/." may lie between the host position
    // and the path.
    return substring(m_host_begin, m_port ? m_path_begin : m_host_end);
}

std::string_view Url::port_view() const {
    if (!m_port)
        return {};
    return substring(m_host_end + 1, m_path_begin);
}

std::optional<std::string_view> Url::query() const {
    if (m_query_begin == kNone)
        return std::nullopt;
    const uint32_t end = m_fragment_begin != kNone ? m_fragment_begin : static_cast<uint32_t>(m_href.size());
    return substring(m_query_begin + 1, end);
}

std::optional<std::string_view> Url::fragment() const {
    if (m_fragment_begin == kNone)
        return std::nullopt;
    return substring(m_fragment_begin + 1, static_cast<uint32_t>(m_href.size()));
}

std::string_view Url::href_without_fragment() const {
    return std::string_view(m_href).substr(0, m_fragment_begin != kNone ? m_fragment_begin : m_href.size());
}

std::string Url::search() const {
    const auto q = query();
    if (!q || q->empty())
        return {};
    std::string out = "?";
    out.append(*q);
    return out;
}

std::string Url::hash() const {
    const auto f = fragment();
    if (!f || f->empty())
        return {};
    std::string out = "#";
    out.append(*f);
    return out;
}

std::optional<uint16_t> Url::port_or_known_default() const {
    if (m_port)
        return m_port;
    return default_port(m_scheme_type);
}

std::string Url::origin() const {
    switch (m_scheme_type) {
    case SchemeType::Http:
    case SchemeType::Https:
    case SchemeType::Ws:
    case SchemeType::Wss:
    case SchemeType::Ftp: {
        std::string out(scheme());
        out.append("://");
        out.append(host_and_port_view());
        return out;
    }
    case SchemeType::File:
        return "null";
    case SchemeType::NotSpecial:
        break;
    }
    if (scheme() == "blob") {
        const auto inner = parse(pathname_view());
        if (inner && (inner->m_scheme_type == SchemeType::Http || inner->m_scheme_type == SchemeType::Https))
            return inner->origin();
    }
    return "null";
}

// The old value is replaced only after a successful parse; on error the object is unchanged.
Result<void> Url::set_href(std::string_view value) {
    *this = TRY(parse(value));
    return {};
}

void Url::set_protocol(std::string_view value) {
    UrlRecord record = to_record();
    std::string input(value);
    // The added ":" ends the scheme, so "https", "https:" and "https:rest" have the same effect.
    // The parse result is ignored here and in the setters below: a rejected value leaves the
    // record as it was, or with the parts accepted before the error.
    input.push_back(':');
    (void)detail::basic_parse(input, nullptr, record, State::SchemeStart);
    *this = from_record(record);
}

// The value is encoded directly instead of being parsed, so "@", ":" and "/" become data of the
// username. An empty value removes it.
void Url::set_username(std::string_view value) {
    UrlRecord record = to_record();
    if (record.cannot_have_credentials_or_port())
        return;
    record.username =
        percent_encode(is_valid_utf8(value) ? std::string(value) : to_valid_utf8(value), EncodeSet::Userinfo);
    *this = from_record(record);
}

void Url::set_password(std::string_view value) {
    UrlRecord record = to_record();
    if (record.cannot_have_credentials_or_port())
        return;
    record.password =
        percent_encode(is_valid_utf8(value) ? std::string(value) : to_valid_utf8(value), EncodeSet::Userinfo);
    *this = from_record(record);
}

// The value may carry a port. "h:8080" changes both; for "h:" the port state fails after the host
// was written, so the new host stays with the old port.
void Url::set_host(std::string_view value) {
    if (m_opaque_path)
        return;
    UrlRecord record = to_record();
    (void)detail::basic_parse(value, nullptr, record, State::Host);
    *this = from_record(record);
}

void Url::set_hostname(std::string_view value) {
    if (m_opaque_path)
        return;
    UrlRecord record = to_record();
    (void)detail::basic_parse(value, nullptr, record, State::Hostname);
    *this = from_record(record);
}

// An empty value removes the port, as does the default of the scheme. Text that does not start
// with a digit changes nothing.
void Url::set_port(std::string_view value) {
    UrlRecord record = to_record();
    if (record.cannot_have_credentials_or_port())
        return;
    if (value.empty())
        record.port.reset();
    else
        (void)detail::basic_parse(value, nullptr, record, State::Port);
    *this = from_record(record);
}

void Url::set_pathname(std::string_view value) {
    if (m_opaque_path)
        return;
    UrlRecord record = to_record();
    // Cleared first, because the Path state appends to what is there.
    record.path.clear();
    (void)detail::basic_parse(value, nullptr, record, State::PathStart);
    *this = from_record(record);
}

void Url::set_search(std::string_view value) {
    UrlRecord record = to_record();
    if (value.empty()) {
        record.query.clear();
        record.has_query = false;
    } else {
        // Drops a single leading "?". A value of just "?" leaves a query that is present but
        // empty, whereas an empty value removes it.
        if (value.front() == '?')
            value.remove_prefix(1);
        record.query.clear();
        record.has_query = true;
        (void)detail::basic_parse(value, nullptr, record, State::Query);
    }
    *this = from_record(record);
}

void Url::set_hash(std::string_view value) {
    UrlRecord record = to_record();
    if (value.empty()) {
        record.fragment.clear();
        record.has_fragment = false;
    } else {
        // Drops one "#"; a second one stays data of the fragment.
        if (value.front() == '#')
            value.remove_prefix(1);
        record.fragment.clear();
        record.has_fragment = true;
        (void)detail::basic_parse(value, nullptr, record, State::Fragment);
    }
    *this = from_record(record);
}

} // namespace orvane::url

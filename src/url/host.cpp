/*
 * Turns a host as written in a URL into its serialized form, appended to the caller's string.
 * Input in brackets goes through the IPv6 parser and serializer, an opaque host is checked and
 * percent-encoded, and the rest is percent-decoded and mapped to an ASCII domain. Only that mapped
 * text is examined for an IPv4 address, so numbers are recognized after decoding. The domain step
 * writes straight into the output, and parse_host remembers where its part begins so that an
 * address can replace it.
 */
#include "url/host.h"

#include "support/fatal.h"
#include "url/percent_encode.h"

#include <unicode/uidna.h>

#include <array>
#include <vector>

namespace orvane::url {

namespace {

// The set for opaque hosts and the base of the domain set below. `%` is absent, so percent escapes
// in an opaque host pass.
constexpr bool is_forbidden_host_code_point(unsigned char c) {
    switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

// Adds the other controls, `%` and DEL to the host set. The table is built at compile time, so
// testing a domain byte costs one lookup.
constexpr std::array<bool, 256> kForbiddenDomainCodePoints = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<unsigned char>(c);
        table[b] = is_forbidden_host_code_point(b) || b <= 0x1F || b == '%' || b == 0x7F;
    }
    return table;
}();

constexpr bool is_forbidden_domain_code_point(unsigned char c) {
    return kForbiddenDomainCodePoints[c];
}

// Opened on first use and kept for the life of the process. The static is initialized once even
// with concurrent callers, and later calls share the instance.
const UIDNA* uts46() {
    static const UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        // No STD3 rules, no DNS length checks; hyphen errors are ignored below.
        const uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                 UIDNA_NONTRANSITIONAL_TO_UNICODE;
        UIDNA* created = uidna_openUTS46(options, &status);
        if (U_FAILURE(status) || created == nullptr)
            fatal("ICU UTS #46 is not available");
        return created;
    }();
    return idna;
}

bool starts_with_ace_prefix(std::string_view label) {
    return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
           label[3] == '-';
}

bool has_ace_label(std::string_view domain) {
    size_t start = 0;
    while (start <= domain.size()) {
        if (starts_with_ace_prefix(domain.substr(start)))
            return true;
        const size_t dot = domain.find('.', start);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return false;
}

// ICU marks a label that starts with "xn--" but does not decode to a valid label by
// appending U+FFFD to it. Such labels are kept as written (lower-cased), which is what
// browsers do and what current URL test data expects; any other U+FFFD is an error.
bool restore_undecodable_ace_labels(std::string& ascii) {
    constexpr std::string_view kMarker = "\xEF\xBF\xBD";
    std::string restored;
    restored.reserve(ascii.size());
    size_t start = 0;
    while (true) {
        size_t dot = ascii.find('.', start);
        std::string_view label(ascii.data() + start, (dot == std::string::npos ? ascii.size() : dot) - start);
        if (label.ends_with(kMarker)) {
            label.remove_suffix(kMarker.size());
            // A marker on a label without the prefix has another cause, so it is a real error.
            if (!starts_with_ace_prefix(label))
                return false;
        }
        for (char c : label) {
            // A marker elsewhere in a label is caught here, since its bytes are all above 0x7F.
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
            restored.push_back(to_ascii_lower(c));
        }
        if (dot == std::string::npos)
            break;
        restored.push_back('.');
        start = dot + 1;
    }
    ascii = std::move(restored);
    return true;
}

// Appends the ASCII form of `domain` and leaves what `out` held before. Plain ASCII with no
// forbidden character and no ACE label is done after one lower-casing pass. Non-ASCII or ACE input
// goes through ICU, and what remains runs into the closing checks, which pick the error.
Result<void> domain_to_ascii_append(std::string_view domain, std::string& out) {
    const size_t begin = out.size();
    // UTS #46 maps ASCII only by lower-casing it, unless a label is in ACE form.
    out.resize(begin + domain.size());
    char* lowered = out.data() + begin;
    unsigned high_bits = 0;
    bool forbidden = false;
    for (size_t i = 0; i < domain.size(); ++i) {
        const auto c = static_cast<unsigned char>(domain[i]);
        high_bits |= c;
        forbidden |= is_forbidden_domain_code_point(c);
        lowered[i] = to_ascii_lower(domain[i]);
    }
    const bool ascii = (high_bits & 0x80) == 0;
    if (ascii && !forbidden && !domain.empty() && !has_ace_label(domain))
        return {};
    if (!ascii || has_ace_label(domain)) {
        out.resize(begin);
        std::string result(domain.size() * 4 + 64, '\0');
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        UErrorCode status = U_ZERO_ERROR;
        int32_t length =
            uidna_nameToASCII_UTF8(uts46(), domain.data(), static_cast<int32_t>(domain.size()), result.data(),
                                   static_cast<int32_t>(result.size()), &info, &status);
        // On overflow ICU returns the length it needs, so one retry with that size is enough. The
        // status must be reset, because ICU does nothing when it is entered with a failure code.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            result.assign(static_cast<size_t>(length), '\0');
            info = UIDNA_INFO_INITIALIZER;
            status = U_ZERO_ERROR;
            length =
                uidna_nameToASCII_UTF8(uts46(), domain.data(), static_cast<int32_t>(domain.size()),
                                       result.data(), static_cast<int32_t>(result.size()), &info, &status);
        }
        if (U_FAILURE(status))
            return make_error(std::string(kInvalidDomain));
        result.resize(static_cast<size_t>(length));
        // CheckHyphens=false and VerifyDnsLength=false: those findings are not errors.
        constexpr uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                      UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                      UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
        constexpr uint32_t kUndecodableAce = UIDNA_ERROR_INVALID_ACE_LABEL | UIDNA_ERROR_PUNYCODE;
        // With the ignored findings masked out, an ACE label that does not decode can still be
        // restored; any other bit ends the parse.
        const uint32_t errors = info.errors & ~kIgnored;
        if (errors & ~kUndecodableAce)
            return make_error(std::string(kInvalidDomain));
        if (errors != 0 && !restore_undecodable_ace_labels(result))
            return make_error(std::string(kInvalidDomain));
        out.append(result);
    }
    // Empty input and a mapping that leaves nothing both arrive here.
    if (out.size() == begin)
        return make_error(std::string(kEmptyHost));
    // Run on the mapped text, because mapping can turn a non-ASCII character into a forbidden
    // ASCII one. ASCII input with a forbidden character also gets its error here.
    for (size_t i = begin; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (is_forbidden_domain_code_point(c))
            return make_error(std::string(kInvalidDomainCharacter));
        if (c >= 0x80)
            return make_error(std::string(kInvalidDomain));
    }
    return {};
}

// The IPv4 number parser. Values beyond 2^32 saturate, which keeps them out of range.
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty())
        return std::nullopt;
    unsigned radix = 10;
    // `0x1F` is hexadecimal and `017` octal, giving 31 and 15. A bare `0x` has no digits left and
    // reads as 0, while a lone `0` stays decimal.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    uint64_t value = 0;
    for (char c : input) {
        unsigned digit;
        if (radix == 16 && is_ascii_hex_digit(c))
            digit = static_cast<unsigned>(hex_value(c));
        else if (radix == 10 && is_ascii_digit(c))
            digit = static_cast<unsigned>(c - '0');
        else if (radix == 8 && c >= '0' && c <= '7')
            digit = static_cast<unsigned>(c - '0');
        else
            return std::nullopt;
        value = value * radix + digit;
        // Capping at 2^40 after each digit keeps the next multiplication, by 16 at most, well
        // inside 64 bits. The cap is above every limit parse_ipv4 applies.
        if (value > (uint64_t{1} << 40))
            value = uint64_t{1} << 40;
    }
    return value;
}

bool ends_in_number(std::string_view input) {
    if (input.empty())
        return false;
    if (input.back() == '.')
        input.remove_suffix(1);
    const size_t dot = input.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    // A label of digits counts even if it is no valid number. `a.09` returns true although 09 is
    // bad octal, so parse_host reports an invalid IPv4 address instead of accepting a domain.
    if (!last.empty()) {
        bool digits = true;
        for (char c : last)
            digits = digits && is_ascii_digit(c);
        if (digits)
            return true;
    }
    return parse_ipv4_number(last).has_value();
}

} // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
    std::string out;
    TRY_VOID(domain_to_ascii_append(domain, out));
    return out;
}

// Accepts one to four parts, the last of which fills all the bytes the earlier ones leave. `127.1`
// has the parts 127 and 1 and gives 127.0.0.1.
std::optional<uint32_t> parse_ipv4(std::string_view input) {
    if (!input.empty() && input.back() == '.' && input.size() > 1)
        input.remove_suffix(1);
    uint64_t numbers[4];
    size_t count = 0;
    size_t start = 0;
    while (true) {
        const size_t dot = input.find('.', start);
        const std::string_view part =
            input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Tested before the write, so a fifth part cannot run past the array.
        if (count == 4)
            return std::nullopt;
        const auto number = parse_ipv4_number(part);
        if (!number)
            return std::nullopt;
        numbers[count++] = *number;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    for (size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255)
            return std::nullopt;
    }
    // With two parts the last may use three bytes: the shift is 8 * 3, a limit of 2^24. With one
    // part the limit is 2^32, which needs the 64-bit type.
    const uint64_t last_limit = uint64_t{1} << (8 * (5 - count));
    if (numbers[count - 1] >= last_limit)
        return std::nullopt;
    uint64_t address = numbers[count - 1];
    for (size_t i = 0; i + 1 < count; ++i)
        address += numbers[i] << (8 * (3 - i));
    return static_cast<uint32_t>(address);
}

std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view input) {
    std::array<uint16_t, 8> address{};
    size_t piece_index = 0;
    std::optional<size_t> compress;
    size_t pointer = 0;
    const size_t n = input.size();
    auto at = [&](size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };

    // A leading colon must be the first half of `::`. The compression itself takes up one piece
    // index, so eight written pieces leave no room for it.
    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':')
            return std::nullopt;
        pointer += 2;
        ++piece_index;
        compress = piece_index;
    }
    while (at(pointer) != -1) {
        if (piece_index == 8)
            return std::nullopt;
        if (at(pointer) == ':') {
            if (compress)
                return std::nullopt;
            ++pointer;
            ++piece_index;
            compress = piece_index;
            continue;
        }
        unsigned value = 0;
        size_t length = 0;
        while (length < 4 && is_ascii_hex_digit(at(pointer))) {
            value = value * 16 + static_cast<unsigned>(hex_value(at(pointer)));
            ++pointer;
            ++length;
        }
        if (at(pointer) == '.') {
            if (length == 0)
                return std::nullopt;
            // The dot shows that the digits just read were decimal, so step back and read them
            // again as an embedded IPv4 address. It fills two pieces, hence a start at index 6 at
            // the latest.
            pointer -= length;
            if (piece_index > 6)
                return std::nullopt;
            int numbers_seen = 0;
            while (at(pointer) != -1) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4)
                        ++pointer;
                    else
                        return std::nullopt;
                }
                if (!is_ascii_digit(at(pointer)))
                    return std::nullopt;
                while (is_ascii_digit(at(pointer))) {
                    const unsigned number = static_cast<unsigned>(at(pointer) - '0');
                    // The optional tells "no digit yet" from a value of 0, so that a second digit
                    // after 0, as in `01`, is refused.
                    if (!ipv4_piece)
                        ipv4_piece = number;
                    else if (*ipv4_piece == 0)
                        return std::nullopt;
                    else
                        ipv4_piece = *ipv4_piece * 10 + number;
                    if (*ipv4_piece > 255)
                        return std::nullopt;
                    ++pointer;
                }
                address[piece_index] = static_cast<uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            if (numbers_seen != 4)
                return std::nullopt;
            break;
        }
        if (at(pointer) == ':') {
            ++pointer;
            // A single colon at the very end, as in `1:`, has no piece after it. `1::` passes
            // because its second colon is still to come.
            if (at(pointer) == -1)
                return std::nullopt;
        } else if (at(pointer) != -1) {
            return std::nullopt;
        }
        address[piece_index] = static_cast<uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        // Moves the pieces after the gap to the end, last one first, and zeros swap into their
        // place. For `1::2`, compress is 2 and piece_index 3, so one swap takes the 2 from slot 2
        // to slot 7.
        size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return std::nullopt;
    }
    return address;
}

void serialize_ipv4(uint32_t address, std::string& out) {
    for (int i = 3; i >= 0; --i) {
        out.append(std::to_string((address >> (8 * i)) & 0xFF));
        if (i != 0)
            out.push_back('.');
    }
}

void serialize_ipv6(const std::array<uint16_t, 8>& address, std::string& out) {
    // The first longest run of two or more zero pieces is compressed.
    int compress = -1;
    // Starting from 1 makes a run of two the shortest that can win, and the strict comparison
    // below keeps the earlier of equal runs.
    int best_length = 1;
    for (int i = 0; i < 8;) {
        if (address[static_cast<size_t>(i)] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[static_cast<size_t>(j)] == 0)
            ++j;
        if (j - i > best_length) {
            best_length = j - i;
            compress = i;
        }
        i = j;
    }
    constexpr char kHexLower[] = "0123456789abcdef";
    bool ignore_zero = false;
    for (int i = 0; i < 8; ++i) {
        const uint16_t piece = address[static_cast<size_t>(i)];
        if (ignore_zero && piece == 0)
            continue;
        ignore_zero = false;
        if (compress == i) {
            // After an earlier piece one colon is already written, so a second completes the `::`;
            // at the start both are needed. The pieces 1,0,0,0,0,0,0,1 become `1::1`.
            out.append(i == 0 ? "::" : ":");
            ignore_zero = true;
            continue;
        }
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (piece >> shift) & 15;
            // Drops leading zeros but always writes the last digit, so 0x00a0 gives `a0` and 0
            // gives `0`.
            if (digit != 0 || started || shift == 0) {
                out.push_back(kHexLower[digit]);
                started = true;
            }
        }
        if (i != 7)
            out.push_back(':');
    }
}

Result<void> parse_host(std::string_view input, bool is_opaque, std::string& out) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']')
            return make_error(std::string(kInvalidIpv6));
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return make_error(std::string(kInvalidIpv6));
        out.push_back('[');
        serialize_ipv6(*address, out);
        out.push_back(']');
        return {};
    }
    if (is_opaque) {
        for (char c : input) {
            if (is_forbidden_host_code_point(static_cast<unsigned char>(c)))
                return make_error(std::string(kInvalidDomainCharacter));
        }
        percent_encode_append(out, input, EncodeSet::C0Control);
        return {};
    }
    if (input.empty())
        return make_error(std::string(kEmptyHost));
    std::string decoded;
    std::string_view domain = input;
    if (input.find('%') != std::string_view::npos) {
        // Decoding can yield bytes that are not UTF-8, and they are repaired because the ICU call
        // takes UTF-8. `domain` becomes a view of `decoded`, which is why that string is declared
        // outside this block.
        decoded = percent_decode(input);
        if (!is_valid_utf8(decoded))
            decoded = to_valid_utf8(decoded);
        domain = decoded;
    }
    const size_t begin = out.size();
    TRY_VOID(domain_to_ascii_append(domain, out));
    const std::string_view ascii(out.data() + begin, out.size() - begin);
    if (ends_in_number(ascii)) {
        const auto address = parse_ipv4(ascii);
        if (!address)
            return make_error(std::string(kInvalidIpv4));
        // The domain text is cut off before the address takes its place; `ascii` points into it
        // and must not be read after this.
        out.resize(begin);
        serialize_ipv4(*address, out);
    }
    return {};
}

} // namespace orvane::url

/*
 * Converts between query text and a list of name/value pairs, and lets that list be read and
 * edited. Parsing splits on the raw separators first and decodes afterwards, while serialization
 * encodes each half before joining, so an "&" or "=" inside a value survives a round trip. Text is
 * repaired to valid UTF-8 on its way into the list, so sort converts well-formed names to UTF-16.
 */
#include "url/search_params.h"

#include "url/percent_encode.h"

#include <algorithm>

namespace orvane::url {

namespace {

std::string decode_form_component(std::string_view text) {
    std::string plus_replaced(text);
    // The "+" has to become a space before percent-decoding; in the other order a literal plus
    // written as "%2B" would turn into a space too. "a+b%2Bc" gives "a b+c".
    std::replace(plus_replaced.begin(), plus_replaced.end(), '+', ' ');
    std::string decoded = percent_decode(plus_replaced);
    if (!is_valid_utf8(decoded))
        decoded = to_valid_utf8(decoded);
    return decoded;
}

std::u16string to_utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = decode_utf8_at(utf8, i);
        // Code points above U+FFFF become a surrogate pair. For U+1F600 the offset is 0xF600: its
        // upper bits give 0xD800 + 0x3D = 0xD83D, its lower ten give 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string valid_utf8(std::string_view text) {
    return is_valid_utf8(text) ? std::string(text) : to_valid_utf8(text);
}

} // namespace

QueryPairs parse_form_urlencoded(std::string_view input) {
    QueryPairs pairs;
    size_t start = 0;
    // The bound is inclusive and ends the loop after the last piece: end is then input.size(), so
    // start becomes one more. Empty input makes one pass and yields no pair.
    while (start <= input.size()) {
        size_t end = input.find('&', start);
        if (end == std::string_view::npos)
            end = input.size();
        const std::string_view piece = input.substr(start, end - start);
        if (!piece.empty()) {
            const size_t eq = piece.find('=');
            const std::string_view name = piece.substr(0, eq);
            const std::string_view value =
                eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
            pairs.emplace_back(decode_form_component(name), decode_form_component(value));
        }
        start = end + 1;
    }
    return pairs;
}

std::string serialize_form_urlencoded(const QueryPairs& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        if (!out.empty())
            out.push_back('&');
        percent_encode_append(out, name, EncodeSet::FormUrlencoded, true);
        out.push_back('=');
        percent_encode_append(out, value, EncodeSet::FormUrlencoded, true);
    }
    return out;
}

SearchParams::SearchParams(std::string_view query) {
    if (!query.empty() && query.front() == '?')
        query.remove_prefix(1);
    m_pairs = parse_form_urlencoded(query);
}

SearchParams SearchParams::from_url(const Url& url) {
    SearchParams params;
    if (const auto query = url.query())
        params.m_pairs = parse_form_urlencoded(*query);
    return params;
}

std::optional<std::string> SearchParams::get(std::string_view name) const {
    for (const auto& [key, value] : m_pairs) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

std::vector<std::string> SearchParams::get_all(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : m_pairs) {
        if (key == name)
            values.push_back(value);
    }
    return values;
}

bool SearchParams::has(std::string_view name) const {
    return get(name).has_value();
}

void SearchParams::append(std::string_view name, std::string_view value) {
    m_pairs.emplace_back(valid_utf8(name), valid_utf8(value));
}

void SearchParams::set(std::string_view name, std::string_view value) {
    // Stored names are repaired, so the lookup uses the repaired form too.
    const std::string key = valid_utf8(name);
    auto first =
        std::find_if(m_pairs.begin(), m_pairs.end(), [&](const auto& pair) { return pair.first == key; });
    if (first == m_pairs.end()) {
        m_pairs.emplace_back(key, valid_utf8(value));
        return;
    }
    first->second = valid_utf8(value);
    const auto index = first - m_pairs.begin();
    m_pairs.erase(std::remove_if(m_pairs.begin() + index + 1, m_pairs.end(),
                                 [&](const auto& pair) { return pair.first == key; }),
                  m_pairs.end());
}

void SearchParams::remove(std::string_view name) {
    std::erase_if(m_pairs, [&](const auto& pair) { return pair.first == name; });
}

void SearchParams::sort() {
    // UTF-16 order differs from byte order above U+FFFF: U+1F600 starts with 0xD83D and sorts
    // before U+FFFD, although its UTF-8 bytes are greater.
    std::stable_sort(m_pairs.begin(), m_pairs.end(),
                     [](const auto& a, const auto& b) { return to_utf16(a.first) < to_utf16(b.first); });
}

} // namespace orvane::url
